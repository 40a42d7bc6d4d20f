// The product header on a real window over a real Tarn processor: its buttons, its preset
// drop-down driven through the preset manager, its layout on screen and what it paints.
// Run under xvfb-run.
#include "HeaderLayout.h"
#include "ImageProbe.h"
#include "MessageLoop.h"
#include "OrvanePluginProcessor.h"
#include "OrvanePresetManager.h"
#include "OrvaneProductHeader.h"
#include "ScriptedModule.h"
#include "TarnModule.h"
#include "TemporaryHome.h"
#include "ThemeTestSupport.h"
#include "XvfbWindows.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using orvane::dsp::EditorTheme;
using orvane::dsp::HeaderCallbacks;
using orvane::dsp::HeaderLayout;
using orvane::dsp::OrvaneHeaderLookAndFeel;
using orvane::dsp::OrvanePluginProcessor;
using orvane::dsp::OrvaneProductHeader;
using tarn::test::ImageProbe;

constexpr int headerHeight = 86;
const juce::Colour editorBackground (0xff111714);

void pumpMessages (int milliseconds = 30)
{
    tarn::test::runMessageLoopFor (milliseconds);
}

// A window standing in for the editor: its background, the accent strip along the top, the
// header over it, and some panel below for the header's shadow to fall on.
class HeaderStage : public juce::Component
{
public:
    HeaderStage (OrvanePluginProcessor& processor, const EditorTheme& theme, int width)
        : accent (theme.accentColour)
    {
        header = std::make_unique<OrvaneProductHeader> (processor, processor.getProductDescriptor(), theme);
        addAndMakeVisible (*header);
        setSize (width, 150);
        addToDesktop (0);
        setVisible (true);
        // Focused, like an editor window the user works in.
        toFront (true);
        pumpMessages (50);
    }

    ~HeaderStage() override
    {
        header.reset();
        removeFromDesktop();
    }

    void resized() override { header->setBounds (0, 0, getWidth(), std::min (headerHeight, getHeight())); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (editorBackground);
        g.setColour (accent.withAlpha (0.8f));
        g.fillRect (0, 0, getWidth(), 3);
        // A light panel under the header, so the shadow shows.
        g.setColour (juce::Colour (0xff6b6f63));
        g.fillRect (0, headerHeight - 28, getWidth(), getHeight());
    }

    // Taps the centre of a child of the header with a pen: the window takes mouse events from a
    // pen at the event's position, where a mouse would be checked against the X server's real
    // pointer (shared by tests running in parallel). JUCE offers no touch sources on Linux.
    void tap (juce::Component& target)
    {
        auto* peer = getPeer();
        ASSERT_NE (peer, nullptr);
        const auto position = getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        const auto send = [peer, position] (juce::ModifierKeys buttons, float pressure, juce::int64 time) {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::pen, position, buttons, pressure,
                                    juce::MouseInputSource::defaultOrientation, time);
        };
        send ({}, 0.0f, now); // hover first, as a pen arriving over the button would
        send (juce::ModifierKeys::leftButtonModifier, 1.0f, now + 10);
        send ({}, 0.0f, now + 20);
        pumpMessages();
    }

    juce::TextButton& button (const juce::String& role)
    {
        for (auto* child : header->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child))
                if (b->getProperties()[OrvaneHeaderLookAndFeel::roleProperty].toString() == role)
                    return *b;
        ADD_FAILURE() << "no button " << role;
        return *dynamic_cast<juce::TextButton*> (header->getChildren().getFirst());
    }

    juce::ComboBox& presetBox() { return childOfType<juce::ComboBox>(); }
    juce::Slider& trimSlider() { return childOfType<juce::Slider>(); }

    juce::Image snapshot() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }

    std::unique_ptr<OrvaneProductHeader> header;

private:
    template <typename Type>
    Type& childOfType()
    {
        for (auto* child : header->getChildren())
            if (auto* c = dynamic_cast<Type*> (child))
                return *c;
        throw std::logic_error ("missing child");
    }

    juce::Colour accent;
};

const char* const buttonRoles[] { "previous", "next", "save", "import", "export", "privacy", "more" };

class ProductHeaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { tarn::test::tolerateMissingWindowManager(); }

    static juce::StringArray listedItems (juce::ComboBox& box)
    {
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));
        return items;
    }

    // Every callback records its name (and the preset index) in calls.
    HeaderCallbacks recordingCallbacks()
    {
        HeaderCallbacks callbacks;
        callbacks.onPrevious = [this] { calls.push_back ("previous"); };
        callbacks.onNext = [this] { calls.push_back ("next"); };
        callbacks.onSelectPreset = [this] (int index) { calls.push_back ("select " + std::to_string (index)); };
        callbacks.onSave = [this] { calls.push_back ("save"); };
        callbacks.onImport = [this] { calls.push_back ("import"); };
        callbacks.onExport = [this] { calls.push_back ("export"); };
        callbacks.onPrivacy = [this] { calls.push_back ("privacy"); };
        callbacks.onMore = [this] { calls.push_back ("more"); };
        return callbacks;
    }

    tarn::test::TemporaryHome home;
    OrvanePluginProcessor processor { std::make_unique<orvane::dsp::products::tarn::TarnModule>() };
    std::vector<std::string> calls;
};

TEST_F (ProductHeaderTest, IdentifiesItself)
{
    HeaderStage stage (processor, processor.getEditorTheme(), 450);
    EXPECT_EQ (stage.header->getComponentID(), "orvane-product-header");
    EXPECT_EQ (stage.header->getTitle(), "Orvane DSP product header");
    EXPECT_FALSE (stage.header->isOpaque());

    const std::map<juce::String, std::pair<juce::String, juce::String>> expected {
        { "previous", { "<", "Previous preset" } },
        { "next", { ">", "Next preset" } },
        { "save", { "+", "Save a user preset" } },
        { "import", { "IN", "Import a Orvane .ovn preset" } },
        { "export", { "OUT", "Export the current state as .ovn" } },
        { "privacy", { "P", "Privacy and diagnostics consent" } },
        { "more", { "...", "Preset files and privacy" } },
    };
    for (const auto& [role, textAndTooltip] : expected)
    {
        auto& button = stage.button (role);
        EXPECT_EQ (button.getButtonText(), textAndTooltip.first) << role;
        EXPECT_EQ (button.getTooltip(), textAndTooltip.second) << role;
        EXPECT_EQ (&button.getLookAndFeel(), &stage.header->getHeaderLookAndFeel()) << role;
    }
    EXPECT_EQ (stage.presetBox().getTooltip(), "Current preset");
    EXPECT_EQ (stage.trimSlider().getTooltip(), "Output trim");
    EXPECT_EQ (&stage.presetBox().getLookAndFeel(), &stage.header->getHeaderLookAndFeel());
    // The header itself keeps the editor's look-and-feel.
    EXPECT_NE (&stage.header->getLookAndFeel(), &stage.header->getHeaderLookAndFeel());
}

TEST_F (ProductHeaderTest, EveryShownButtonCallsItsCallback)
{
    for (const int width : { 450, 929, 930, 1440 })
    {
        HeaderStage stage (processor, processor.getEditorTheme(), width);
        stage.header->setCallbacks (recordingCallbacks());

        const auto layout = HeaderLayout::compute (width, headerHeight, true);
        std::vector<std::string> expected;
        for (const auto* role : buttonRoles)
        {
            auto& button = stage.button (role);
            if (! button.isShowing())
                continue;
            EXPECT_GT (button.getWidth(), 0) << role;
            stage.tap (button);
            expected.push_back (role);
        }
        EXPECT_EQ (calls, expected) << width;

        // The buttons shown are the layout's: "..." always with the hardware panel, the file and
        // privacy buttons from 930 on.
        EXPECT_TRUE (stage.button ("more").isShowing()) << width;
        EXPECT_EQ (stage.button ("privacy").isShowing(), layout.privacyVisible) << width;
        EXPECT_EQ (stage.button ("import").isShowing(), width >= 930) << width;
        EXPECT_FALSE (stage.trimSlider().isShowing()) << width;
        calls.clear();
    }
}

TEST_F (ProductHeaderTest, EmptyCallbacksLeaveTheButtonsHarmless)
{
    HeaderStage stage (processor, processor.getEditorTheme(), 1440);
    stage.header->setCallbacks (recordingCallbacks());
    stage.header->setCallbacks (HeaderCallbacks());

    for (const auto* role : buttonRoles)
        stage.tap (stage.button (role));
    stage.presetBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (calls.empty());
}

// Each menu opens at its own button while that is shown, else at the other one.
TEST_F (ProductHeaderTest, EachMenuOpensAtItsOwnButtonWhenItIsShown)
{
    using Menu = OrvaneProductHeader::Menu;
    auto plainTheme = processor.getEditorTheme();
    plainTheme.hardwareMode = false;
    const struct
    {
        bool hardwareMode;
        int width;
        const char* privacyAnchor;
        const char* moreAnchor;
    } cases[] {
        { true, 450, "more", "more" },
        { true, 599, "more", "more" },
        { true, 600, "more", "more" },
        { true, 929, "more", "more" },
        { true, 930, "privacy", "more" }, // both shown
        { true, 1440, "privacy", "more" },
        { false, 929, "more", "more" },
        { false, 930, "privacy", "privacy" }, // "..." hidden
    };
    for (const auto& c : cases)
    {
        HeaderStage stage (processor, c.hardwareMode ? processor.getEditorTheme() : plainTheme, c.width);
        EXPECT_EQ (&stage.header->getMenuAnchor (Menu::privacy), &stage.button (c.privacyAnchor)) << c.hardwareMode << " " << c.width;
        EXPECT_EQ (&stage.header->getMenuAnchor (Menu::more), &stage.button (c.moreAnchor)) << c.hardwareMode << " " << c.width;
    }
}

TEST_F (ProductHeaderTest, SetPresetListFillsTheBoxWithoutCallingBack)
{
    HeaderStage stage (processor, processor.getEditorTheme(), 450);
    stage.header->setCallbacks (recordingCallbacks());
    auto& box = stage.presetBox();
    const juce::StringArray names { "Neutral Reference", "Open Highs", "Subtle Focus" };

    stage.header->setPresetList (names, 1, "Open Highs");
    pumpMessages();
    EXPECT_EQ (listedItems (box), names);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (box.getText(), "Open Highs");

    // Edited: nothing selected, and the box says so.
    stage.header->setPresetList (names, -1, "");
    pumpMessages();
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "Edited");

    stage.header->setPresetList ({}, -1, "");
    pumpMessages();
    EXPECT_EQ (box.getNumItems(), 0);
    EXPECT_EQ (box.getText(), "Edited");
    EXPECT_TRUE (calls.empty());

    // The user's choice calls back with the entry's zero-based index; nothing selected calls nothing.
    stage.header->setPresetList (names, 0, "Neutral Reference");
    box.setSelectedId (3, juce::sendNotificationSync);
    box.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (calls, std::vector<std::string> { "select 2" });
}

// The editor's wiring in small: choices go to the preset manager, its changes come back as the list.
class PresetWiring : public juce::ChangeListener
{
public:
    PresetWiring (OrvanePluginProcessor& p, OrvaneProductHeader& h) : processor (p), header (h)
    {
        HeaderCallbacks callbacks;
        callbacks.onPrevious = [this] { processor.getPresetManager().loadPreviousPreset(); };
        callbacks.onNext = [this] { processor.getPresetManager().loadNextPreset(); };
        callbacks.onSelectPreset = [this] (int index) {
            juce::String error;
            if (! processor.getPresetManager().loadPreset (index, error))
                errors.add (error);
        };
        header.setCallbacks (std::move (callbacks));
        processor.getPresetManager().addChangeListener (this);
        refresh();
    }

    ~PresetWiring() override
    {
        processor.getPresetManager().removeChangeListener (this);
        header.setCallbacks (HeaderCallbacks());
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }

    void refresh()
    {
        auto& manager = processor.getPresetManager();
        const auto index = manager.getCurrentPresetIndex();
        header.setPresetList (manager.getPresetNames(), index, index < 0 ? juce::String ("Edited") : manager.getCurrentPresetName());
    }

    juce::StringArray errors;

private:
    OrvanePluginProcessor& processor;
    OrvaneProductHeader& header;
};

juce::Component* findMenuItem (juce::Component& menuWindow, const juce::String& text)
{
    for (auto* child : menuWindow.getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            return child;
    return nullptr;
}

TEST_F (ProductHeaderTest, PresetBoxListsAndSelectsThePresetManagersPresets)
{
    HeaderStage stage (processor, processor.getEditorTheme(), 450);
    PresetWiring wiring (processor, *stage.header);
    auto& box = stage.presetBox();
    auto& manager = processor.getPresetManager();

    // A new instance has no preset chosen yet.
    EXPECT_EQ (listedItems (box), manager.getPresetNames());
    EXPECT_EQ (box.getNumItems(), 5);
    EXPECT_EQ (manager.getCurrentPresetIndex(), -1);
    EXPECT_EQ (box.getText(), "Edited");

    // Open the drop-down (what a click on it does): it pops up in the header's look and lists the
    // presets. Nothing runs between opening and choosing: an open menu closes itself when the
    // process loses the focus, which other tests' windows on the same display can take.
    box.showPopup();
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (modal, nullptr);
    EXPECT_EQ (&modal->getLookAndFeel(), &stage.header->getHeaderLookAndFeel());
    auto* item = findMenuItem (*modal, "Open Highs");
    ASSERT_NE (item, nullptr);
    for (const auto& name : manager.getPresetNames())
        EXPECT_NE (findMenuItem (*modal, name), nullptr) << name;

    // Choose "Open Highs" from the open menu.
    ASSERT_TRUE (item->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
    pumpMessages (100);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (manager.getCurrentPresetIndex(), 1);
    EXPECT_EQ (box.getText(), "Open Highs");
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_TRUE (wiring.errors.isEmpty());

    // Stepping goes through the manager too.
    stage.tap (stage.button ("next"));
    pumpMessages (100);
    EXPECT_EQ (manager.getCurrentPresetIndex(), 2);
    EXPECT_EQ (box.getText(), "Subtle Focus");
    stage.tap (stage.button ("previous"));
    stage.tap (stage.button ("previous"));
    pumpMessages (100);
    EXPECT_EQ (manager.getCurrentPresetIndex(), 0);
    EXPECT_EQ (box.getText(), "Neutral Reference");

    // Turning a control marks the preset as edited, and the header says so without choosing anything.
    auto* tarnParameter = processor.getValueTreeState().getParameter ("tarn");
    ASSERT_NE (tarnParameter, nullptr);
    tarnParameter->setValueNotifyingHost (0.9f);
    pumpMessages (100);
    EXPECT_EQ (manager.getCurrentPresetIndex(), -1);
    EXPECT_EQ (box.getText(), "Edited");
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_TRUE (wiring.errors.isEmpty());
}

TEST_F (ProductHeaderTest, PlainThemeShowsTheTrimAndMeter)
{
    EditorTheme plain; // no hardware panel
    HeaderStage stage (processor, plain, 930);
    auto& trim = stage.trimSlider();
    EXPECT_TRUE (trim.isShowing());
    EXPECT_EQ (trim.getBounds(), juce::Rectangle<int> (794, 13, 126, 32));

    // Attached to the output trim: the slider moves the parameter.
    trim.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue ("outputTrim")->load(), -6.0f, 1.0e-4f);

    // A level of 0.525 lights ten segments and half of the eleventh.
    stage.header->setLevels (0.2f, 0.525f);
    const auto image = stage.snapshot();
    // Meter band: inner row y 23..27 from x 795; 20 segments of 5.25 pixels and 1-pixel gaps.
    const auto segmentColour = [&image] (int i) { return image.getPixelAt (795 + juce::roundToInt (i * 6.25f + 2.6f), 25); };
    const auto greenness = [] (juce::Colour c) { return c.getGreen() - c.getRed(); };
    for (int i = 0; i < 10; ++i)
        EXPECT_GT (greenness (segmentColour (i)), 60) << i;
    EXPECT_GT (greenness (segmentColour (10)), 15);
    EXPECT_LT (greenness (segmentColour (10)), greenness (segmentColour (9)) - 15);
    for (int i = 11; i < 20; ++i)
        EXPECT_LT (greenness (segmentColour (i)), 10) << i;

    // Out-of-range levels clamp: everything lit.
    stage.header->setLevels (3.0f, -1.0f);
    const auto full = stage.snapshot();
    EXPECT_GT (greenness (full.getPixelAt (795 + juce::roundToInt (19 * 6.25f + 2.6f), 25)), 60);
}

TEST_F (ProductHeaderTest, WithoutAnOutputTrimTheSliderStaysUnattached)
{
    OrvanePluginProcessor scripted (std::make_unique<tarn::test::ScriptedModule> (
        std::make_shared<tarn::test::EngineScript>(), tarn::test::ScriptedModule::smallParameterSet()));
    EditorTheme hardware;
    hardware.hardwareMode = true;
    HeaderStage stage (scripted, hardware, 450);
    EXPECT_FALSE (stage.trimSlider().isVisible());

    // The trim value reads "--" and the slider drives no parameter: moving it changes nothing.
    stage.trimSlider().setValue (5.0, juce::sendNotificationSync);
    for (auto* parameter : scripted.getParameters())
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
    EXPECT_TRUE (stage.snapshot().isValid());
}

// What the header paints, by property: the bar, the wordmark, the texts, the shadow.
TEST_F (ProductHeaderTest, PaintsBarWordmarkTitleAndShadow)
{
    for (const int width : { 450, 1440 })
    {
        HeaderStage stage (processor, processor.getEditorTheme(), width);
        PresetWiring wiring (processor, *stage.header);
        juce::String error;
        ASSERT_TRUE (processor.getPresetManager().loadPreset (0, error)) << error;
        pumpMessages (50);
        const auto image = stage.snapshot();
        ASSERT_TRUE (image.isValid());

        tarn::test::saveSnapshot (image, "header-" + juce::String (width));

        const auto layout = HeaderLayout::compute (width, headerHeight, true);
        const auto bar = juce::Colour (0xff1a1a1c);

        // The bar covers the accent strip of the window below.
        const auto barPixel = image.getPixelAt (layout.wordmarkArea.getX() - 3, 10);
        EXPECT_NEAR (barPixel.getRed(), bar.getRed(), 6);
        EXPECT_NEAR (barPixel.getBlue(), bar.getBlue(), 6);
        EXPECT_NEAR (image.getPixelAt (width - 3, 1).getRed(), bar.getRed(), 12);

        // The wordmark is light lettering in its area, with the bar showing between the letters.
        const auto light = [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.6f; };
        const auto wordmarkLit = ImageProbe::countPixels (image, layout.wordmarkArea, light);
        EXPECT_GT (wordmarkLit, layout.wordmarkArea.getWidth() * layout.wordmarkArea.getHeight() / 10) << width;
        EXPECT_LT (wordmarkLit, layout.wordmarkArea.getWidth() * layout.wordmarkArea.getHeight() / 2) << width;

        // The title "Tarn" in near-white, then the version line in grey below it.
        const auto titleLine = layout.titleArea.withHeight (19);
        EXPECT_GT (ImageProbe::countPixels (image, titleLine, [] (auto c) { return c.getPerceivedBrightness() > 0.8f; }), 15)
            << width;
        const auto versionLine = layout.titleArea.withTrimmedTop (19).withTrimmedLeft (7).expanded (0, 4);
        EXPECT_GT (ImageProbe::countPixels (image, versionLine,
                                            [] (auto c) { return c.getPerceivedBrightness() > 0.25f
                                                              && c.getPerceivedBrightness() < 0.7f; }),
                   10)
            << width;

        // The accent mark: a small square in the theme's accent colour.
        const auto mark = image.getPixelAt (layout.titleArea.getX() + 1, layout.titleArea.getY() + 19 + 3);
        EXPECT_GT (mark.getRed(), mark.getGreen() + 60) << width;

        // Below the bar the shadow darkens the panel, fading out downwards.
        const auto panelAt = [&image, width] (int y) { return image.getPixelAt (width / 2, y).getPerceivedBrightness(); };
        EXPECT_LT (panelAt (60), panelAt (70));
        EXPECT_LT (panelAt (70), panelAt (84) + 0.001f);
        EXPECT_NEAR (panelAt (100), juce::Colour (0xff6b6f63).getPerceivedBrightness(), 0.01f);

        // The preset box shows the current preset in the header's font over the button face.
        auto& box = stage.presetBox();
        EXPECT_EQ (box.getText(), "Neutral Reference");
        const auto boxArea = box.getBounds();
        EXPECT_GT (ImageProbe::countPixels (image, boxArea, [] (auto c) { return c.getPerceivedBrightness() > 0.7f; }), 40);
    }
}

// Menus take no look-and-feel from the component they open at: given the header's, they are
// drawn in the header's style.
TEST_F (ProductHeaderTest, MenusGivenTheHeaderLookAreDrawnInIt)
{
    HeaderStage stage (processor, processor.getEditorTheme(), 450);
    auto& anchor = stage.header->getMenuAnchor (OrvaneProductHeader::Menu::more);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&stage.header->getHeaderLookAndFeel());
    menu.addSectionHeader ("Tarn finish");
    menu.addItem (10, "Moss enamel", true, true);
    menu.addItem (11, "Oxide green", true, false);
    menu.addItem (12, "Warm graphite", true, false);
    menu.addSeparator();
    menu.addSectionHeader ("Orvane DSP");
    menu.addItem (1, "Import .ovn preset");
    menu.addItem (2, "Export .ovn preset");
    int chosen = -1;
    // Checked and chosen before any message runs: an open menu closes itself when the process
    // loses the focus, which other tests' windows on the same display can take.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor), [&chosen] (int id) { chosen = id; });

    auto* window = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (&window->getLookAndFeel(), &stage.header->getHeaderLookAndFeel());
    // It opens under its anchor.
    EXPECT_GE (window->getScreenY(), anchor.getScreenBounds().getBottom() - 1);

    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    tarn::test::saveSnapshot (image, "header-menu");

    // The dark gradient of the header's menus, and the tick of the one ticked item in accent.
    const auto background = image.getPixelAt (image.getWidth() - 6, 3);
    EXPECT_LT (background.getPerceivedBrightness(), 0.12f);
    EXPECT_GT (ImageProbe::countPixels (image, image.getBounds(), ImageProbe::isAccentLike), 4);

    auto* item = findMenuItem (*window, "Oxide green");
    ASSERT_NE (item, nullptr);
    ASSERT_TRUE (item->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
    pumpMessages (100);
    EXPECT_EQ (chosen, 11);
}

TEST_F (ProductHeaderTest, TearsDownCleanlyWithCallbacksStillSet)
{
    for (int round = 0; round < 5; ++round)
    {
        HeaderStage stage (processor, processor.getEditorTheme(), round % 2 == 0 ? 450 : 1440);
        stage.header->setCallbacks (recordingCallbacks());
        // A click still queued when the header goes must come to nothing.
        stage.button ("more").triggerClick();
    }
    pumpMessages (50);
    EXPECT_TRUE (calls.empty());
}

} // namespace
