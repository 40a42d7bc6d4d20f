#include "XmlTreeReader.h"

#include <expat.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace orvane::dsp
{

namespace
{
struct ParserDeleter
{
    void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
};

class TreeBuilder
{
public:
    explicit TreeBuilder (XML_Parser p) : parser (p) {}

    static void XMLCALL startElement (void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<TreeBuilder*> (self)->open (name, attributes);
    }

    static void XMLCALL endElement (void* self, const XML_Char*)
    {
        static_cast<TreeBuilder*> (self)->openElements.pop_back();
    }

    // Entity declarations live in a DTD; refusing the DTD at its start refuses them all.
    static void XMLCALL startDoctype (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (self)->stop (XmlTreeReader::Status::malformed);
    }

    static void XMLCALL entityDeclaration (void* self, const XML_Char*, int, const XML_Char*, int,
                                           const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*> (self)->stop (XmlTreeReader::Status::malformed);
    }

    XmlTreeReader::Status stoppedWith = XmlTreeReader::Status::ok;
    juce::ValueTree root;

private:
    void open (const XML_Char* name, const XML_Char** attributes)
    {
        if (static_cast<int> (openElements.size()) >= XmlTreeReader::maximumDepth || ++elementCount > XmlTreeReader::maximumElements)
            return stop (XmlTreeReader::Status::tooLarge);

        juce::ValueTree tree { juce::Identifier (juce::String::fromUTF8 (name)) };
        int attributeCount = 0;

        for (auto** a = attributes; a[0] != nullptr; a += 2)
        {
            if (++attributeCount > XmlTreeReader::maximumAttributesPerElement)
                return stop (XmlTreeReader::Status::tooLarge);

            if (std::strncmp (a[0], "base64:", 7) != 0)
                tree.setProperty (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]), nullptr);
        }

        if (openElements.empty())
            root = tree;
        else
            openElements.back().appendChild (tree, nullptr);

        openElements.push_back (tree);
    }

    void stop (XmlTreeReader::Status status)
    {
        stoppedWith = status;
        XML_StopParser (parser, XML_FALSE);
    }

    XML_Parser parser;
    std::vector<juce::ValueTree> openElements;
    int elementCount = 0;
};
} // namespace

XmlTreeReader::Status XmlTreeReader::read (const char* text, std::size_t length, juce::ValueTree& tree)
{
    if (length > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return Status::tooLarge;

    // The text is UTF-8 whatever its declaration says, as JUCE read it.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return Status::malformed;

    TreeBuilder builder (parser.get());
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), TreeBuilder::startElement, TreeBuilder::endElement);
    XML_SetStartDoctypeDeclHandler (parser.get(), TreeBuilder::startDoctype);
    XML_SetEntityDeclHandler (parser.get(), TreeBuilder::entityDeclaration);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    if (XML_Parse (parser.get(), text, static_cast<int> (length), XML_TRUE) != XML_STATUS_OK)
        return builder.stoppedWith == Status::ok ? Status::malformed : builder.stoppedWith;

    if (! builder.root.isValid())
        return Status::malformed;

    tree = builder.root;
    return Status::ok;
}

} // namespace orvane::dsp
