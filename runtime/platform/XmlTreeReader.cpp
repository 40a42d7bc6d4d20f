/*
 * Parses the whole buffer in one expat call, with TreeBuilder as the handlers' shared state. Each
 * start tag becomes a ValueTree appended under the innermost open element, and each end tag pops
 * it off. Before parsing, withoutControlReferences rewrites character references to forbidden
 * control characters so expat accepts them. A DTD, an entity declaration or a broken bound calls
 * stop. stop sets a flag the handlers check and halts expat, so XML_Parse reports failure and read
 * returns false.
 */
#include "XmlTreeReader.h"

#include <expat.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::dsp
{

namespace
{
// Lets the unique_ptr free the expat parser on every return path of read.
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
        auto& builder = *static_cast<TreeBuilder*> (self);

        // Once stopped, any start callback expat still delivers is ignored, so the tree stops
        // growing.
        if (! builder.stopped)
            builder.open (name, attributes);
    }

    static void XMLCALL endElement (void* self, const XML_Char*)
    {
        // Expat may still report the end of an empty element whose start stopped it.
        auto& builder = *static_cast<TreeBuilder*> (self);

        if (! builder.stopped)
            builder.openElements.pop_back();
    }

    // Entity declarations live in a DTD; refusing the DTD at its start refuses them all.
    static void XMLCALL startDoctype (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (self)->stop();
    }

    static void XMLCALL entityDeclaration (void* self, const XML_Char*, int, const XML_Char*, int,
                                           const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*> (self)->stop();
    }

    juce::ValueTree root;

private:
    void open (const XML_Char* name, const XML_Char** attributes)
    {
        // Depth is checked before the push, so at most maximumDepth elements are ever open.
        // elementCount counts every start tag, so the 4097th element stops the parse.
        if (static_cast<int> (openElements.size()) >= XmlTreeReader::maximumDepth || ++elementCount > XmlTreeReader::maximumElements)
            return stop();

        juce::ValueTree tree { juce::Identifier (juce::String::fromUTF8 (name)) };
        int attributeCount = 0;

        for (auto** a = attributes; a[0] != nullptr; a += 2)
        {
            if (++attributeCount > XmlTreeReader::maximumAttributesPerElement)
                return stop();

            // Only the first seven bytes are compared, so any attribute whose name begins with
            // "base64:" is skipped.
            if (std::strncmp (a[0], "base64:", 7) != 0)
                tree.setProperty (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]), nullptr);
        }

        // The first element opened becomes root. Every later one is appended to the innermost
        // element still open.
        if (openElements.empty())
            root = tree;
        else
            openElements.back().appendChild (tree, nullptr);

        openElements.push_back (tree);
    }

    void stop()
    {
        stopped = true;
        // XML_FALSE asks for a stop that cannot be resumed. XML_Parse then returns a non-OK
        // status.
        XML_StopParser (parser, XML_FALSE);
    }

    XML_Parser parser;
    bool stopped = false;
    std::vector<juce::ValueTree> openElements;
    int elementCount = 0;
};
bool isForbiddenControl (unsigned long c) noexcept
{
    // Tab, newline and carriage return are allowed, and zero is excluded here. For example, "&#1;"
    // (value 1) is forbidden, while "&#9;" (tab) passes.
    return c >= 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// The text with every well-formed reference to a forbidden control character replaced by one
// to U+FFFD; empty when there is none.
std::string withoutControlReferences (std::string_view text)
{
    std::string result;
    std::size_t copied = 0;

    for (auto at = text.find ("&#"); at != std::string_view::npos; at = text.find ("&#", at + 2))
    {
        const bool hex = at + 2 < text.size() && text[at + 2] == 'x';
        auto p = at + (hex ? 3 : 2);
        const auto digitsStart = p;
        unsigned long value = 0;

        // At most eight digits are read, which keeps value below 2^32. A longer reference is not
        // followed by ';' at p, so it is left for expat to judge.
        for (; p < text.size() && p - digitsStart < 8; ++p)
        {
            const auto c = text[p];
            const int digit = (c >= '0' && c <= '9') ? c - '0'
                : hex && (c >= 'a' && c <= 'f')      ? c - 'a' + 10
                : hex && (c >= 'A' && c <= 'F')      ? c - 'A' + 10
                                                     : -1;

            if (digit < 0)
                break;

            value = value * (hex ? 16 : 10) + static_cast<unsigned long> (digit);
        }

        // For example, in "a&#x1F;b" the match is at 1, hex is true, the digits "1F" give 31, and
        // p stops at ';', so it is replaced. "&#65;" gives 65, is not a control character, and
        // stays as written.
        if (p == digitsStart || p >= text.size() || text[p] != ';' || ! isForbiddenControl (value))
            continue;

        // Copies the unchanged text between the previous replacement (or the start) and this
        // reference.
        result.append (text, copied, at - copied);
        result += "&#xFFFD;";
        copied = p + 1;
    }

    // copied stays 0 only when nothing was replaced, so the result is empty then, which read takes
    // as "parse the original".
    if (copied > 0)
        result.append (text, copied);

    return result;
}
} // namespace

bool XmlTreeReader::read (const char* text, std::size_t length, juce::ValueTree& tree)
{
    const auto substituted = withoutControlReferences ({ text, length });

    // substituted must outlive the parse, since text now points into it.
    if (! substituted.empty())
    {
        text = substituted.data();
        length = substituted.size();
    }

    // XML_Parse takes an int length, so longer input is refused rather than truncated.
    if (length > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return false;

    // The text is UTF-8 whatever its declaration says, as JUCE read it.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return false;

    TreeBuilder builder (parser.get());
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), TreeBuilder::startElement, TreeBuilder::endElement);
    XML_SetStartDoctypeDeclHandler (parser.get(), TreeBuilder::startDoctype);
    XML_SetEntityDeclHandler (parser.get(), TreeBuilder::entityDeclaration);
    // Parameter entities are never read, on top of the DTD being refused at its start.
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // A stopped parse fails here. Checking root validity also refuses a parse that produced no
    // tree.
    if (XML_Parse (parser.get(), text, static_cast<int> (length), XML_TRUE) != XML_STATUS_OK || ! builder.root.isValid())
        return false;

    tree = builder.root;
    return true;
}

} // namespace orvane::dsp
