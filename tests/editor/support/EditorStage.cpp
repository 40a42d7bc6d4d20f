/*
 * Builds a real plugin processor with its editor shown in a desktop window of its own, and gives
 * the editor tests helpers that drive it as a user would. The helpers pump the message loop, find
 * and close JUCE's modal boxes, fill in file choosers and pick popup-menu items by keyboard.
 * EditorStage owns a temporary home, the processor and the editor. The constructor prepares the
 * processor and then opens the editor; the destructor closes modals and the editor before
 * releasing the processor, so the editor never outlives it. Most helpers pump messages after
 * acting, so that posted clicks, modal exits and menu results have run before the test looks.
 */
#include "EditorStage.h"

#include "MessageLoop.h"

#include "TarnModule.h"
#include "XvfbWindows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarn::test
{

void pumpMessages (int milliseconds)
{
    runMessageLoopFor (milliseconds);
}

namespace
{
// Forwards every product description to a real TarnModule and changes only the theme, switching
// hardwareMode off.
class PlainThemeModule final : public orvane::dsp::ProductModule
{
public:
    orvane::dsp::ProductDescriptor describeProduct() const override { return tarn.describeProduct(); }
    std::vector<orvane::dsp::ParameterDescriptor> describeParameters() const override { return tarn.describeParameters(); }
    std::unique_ptr<orvane::dsp::AudioEngine> createEngine() const override { return tarn.createEngine(); }
    orvane::dsp::ChannelIdentity channelIdentity() const override { return tarn.channelIdentity(); }
    std::vector<orvane::dsp::FactoryPreset> factoryPresets() const override { return tarn.factoryPresets(); }
    double tailLengthSeconds() const override { return tarn.tailLengthSeconds(); }
    std::map<std::string, std::string> payloadDefaults() const override { return tarn.payloadDefaults(); }

    orvane::dsp::EditorTheme editorTheme() const override
    {
        auto theme = tarn.editorTheme();
        theme.hardwareMode = false;
        return theme;
    }

private:
    orvane::dsp::products::tarn::TarnModule tarn;
};
} // namespace

std::unique_ptr<orvane::dsp::ProductModule> makePlainThemeModule()
{
    return std::make_unique<PlainThemeModule>();
}

EditorStage::EditorStage (std::unique_ptr<orvane::dsp::ProductModule> module)
{
    tolerateMissingWindowManager();
    if (module == nullptr)
        module = std::make_unique<orvane::dsp::products::tarn::TarnModule>();
    plugin = std::make_unique<orvane::dsp::OrvanePluginProcessor> (std::move (module), orvane::dsp::OrvanePluginEditor::create);
    // 48 kHz with 512-sample blocks, the same block size processBlock feeds.
    plugin->prepareToPlay (48000.0, 512);
    open();
}

EditorStage::~EditorStage()
{
    // Modals are closed before the editor, and the pump lets pending messages run before the
    // processor is released.
    dismissModals();
    close();
    pumpMessages (20);
    plugin->releaseResources();
    plugin.reset();
}

void EditorStage::open()
{
    auto* created = plugin->createEditorIfNeeded();
    // The stage owns whatever was created. If it is not an OrvanePluginEditor it is deleted and
    // the stage stays closed; isOpen() is then false, and editor() must not be called.
    openEditor.reset (dynamic_cast<orvane::dsp::OrvanePluginEditor*> (created));
    if (openEditor == nullptr)
    {
        delete created;
        return;
    }

    // Shown as a top-level window with a title bar; the pump lets the window appear before focus
    // is requested.
    openEditor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    openEditor->setVisible (true);
    pumpMessages (40);
    focus();
}

void EditorStage::focus()
{
    // Without a window manager nobody hands the focus back when a dialog closes; take it, as
    // a click into the window would.
    // The X server is another process: waited for, with a generous deadline.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    // The loop ends once the process is in the foreground or after 60 s. With no editor or peer,
    // it only pumps until one of those happens.
    while (! juce::Process::isForegroundProcess() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        if (auto* peer = openEditor != nullptr ? openEditor->getPeer() : nullptr)
            peer->grabFocus();
        pumpMessages (10);
    }
}

void EditorStage::close()
{
    // Deletes the editor but keeps the processor, so open() can create a new editor on it.
    openEditor.reset();
}

void EditorStage::processBlock (float peak)
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Sample i is peak·sin(0.05·i) on both channels: with peak 0.5, i = 20 gives 0.5·sin(1) ≈
        // 0.42. The 512 samples cover about four periods.
        const auto value = peak * std::sin (0.05f * static_cast<float> (i));
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value);
    }
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
}

juce::Component* findModal (const juce::String& title)
{
    auto& modals = *juce::ModalComponentManager::getInstance();
    // Modals are matched by component name; with two of the same title, the lower index wins.
    for (int i = 0; i < modals.getNumModalComponents(); ++i)
        if (auto* modal = modals.getModalComponent (i); modal != nullptr && modal->getName() == title)
            return modal;
    return nullptr;
}

juce::AlertWindow* findAlert (const juce::String& title)
{
    return dynamic_cast<juce::AlertWindow*> (findModal (title));
}

int countModals()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

juce::String alertMessage (juce::AlertWindow& alert)
{
    // The box keeps "<title>. <message>" in a transparent label for screen readers.
    for (auto* child : alert.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
    return {};
}

juce::TextButton* findTextButton (juce::Component& root, const juce::String& text)
{
    return findDescendant<juce::TextButton> (root, [&] (const juce::TextButton& button) { return button.getButtonText() == text; });
}

bool clickButton (juce::Component& root, const juce::String& text)
{
    auto* button = findTextButton (root, text);
    if (button == nullptr)
        return false;
    // triggerClick posts the click, so the pump lets its handler run before this returns.
    button->triggerClick();
    pumpMessages (30);
    return true;
}

void dismissModals()
{
    juce::PopupMenu::dismissAllActiveMenus();
    // Closes the modal at index 0 each round and stops after ten rounds, even if modals remain.
    for (int attempt = 0; attempt < 10 && countModals() > 0; ++attempt)
    {
        if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            modal->exitModalState (0);
        pumpMessages (20);
    }
    pumpMessages (20);
}

juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    // Walks from the last desktop index down and returns the first visible component named "menu".
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* component = desktop.getComponent (i); component != nullptr && component->getName() == "menu"
            && component->isVisible())
            return component;
    return nullptr;
}

bool chooseMenuItem (int position)
{
    auto* menu = findMenuWindow();
    if (menu == nullptr)
        return false;
    // Starting from no highlighted item, position n presses Down n times, then Return. This
    // returns true even if fewer items exist.
    for (int i = 0; i < position; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    return true;
}

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            rows.push_back ({ MenuRow::separator, 0, {}, false });
        else if (item.isSectionHeader)
            rows.push_back ({ MenuRow::header, 0, item.text, false });
        else
        {
            // An ordinary item that is disabled is recorded as a test failure, but still listed.
            EXPECT_TRUE (item.isEnabled) << item.text;
            rows.push_back ({ MenuRow::item, item.itemID, item.text, item.isTicked });
        }
    }
    return rows;
}

void PrintTo (const MenuRow& row, std::ostream* os)
{
    // The names follow the order of MenuRow::Kind (header, item, separator), so kind indexes them
    // directly.
    const char* kinds[] = { "header", "item", "separator" };
    *os << kinds[row.kind] << " " << row.id << " \"" << row.text << "\"" << (row.ticked ? " ticked" : "");
}

juce::FileBrowserComponent* findBrowser (juce::Component& root)
{
    return findDescendant<juce::FileBrowserComponent> (root);
}

// Fills in the open chooser as a user would and presses its Open or Save button.
void completeChooser (const juce::String& title, const juce::File& file)
{
    auto* dialog = findModal (title);
    ASSERT_NE (dialog, nullptr) << "no chooser " << title;
    auto* browser = findBrowser (*dialog);
    ASSERT_NE (browser, nullptr);
    // The browser is pointed at the file's folder and name, then the button labelled with its
    // action verb is clicked.
    browser->setRoot (file.getParentDirectory());
    browser->setFileName (file.getFileName());
    // A failed ASSERT returns from this helper only; the calling test keeps running.
    ASSERT_TRUE (clickButton (*dialog, browser->getActionVerb()));
    pumpMessages (60);
}

void cancelChooser (const juce::String& title)
{
    auto* dialog = findModal (title);
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (clickButton (*dialog, "Cancel"));
    pumpMessages (60);
}

// Expects one warning box with this title and message, and closes it.
void expectWarning (const juce::String& title, const juce::String& message)
{
    pumpMessages (40);
    auto* alert = findAlert (title);
    ASSERT_NE (alert, nullptr) << "no warning box " << title;
    EXPECT_EQ (alertMessage (*alert), message);
    // Checking the count makes a second box left open fail the test.
    EXPECT_EQ (countModals(), 1);
    ASSERT_TRUE (clickButton (*alert, "OK"));
    pumpMessages (40);
    EXPECT_EQ (countModals(), 0);
}

} // namespace tarn::test
