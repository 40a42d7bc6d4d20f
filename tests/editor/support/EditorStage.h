#pragma once

#include "OrvanePluginEditor.h"
#include "OrvanePluginProcessor.h"
#include "ResidentMemory.h"
#include "TemporaryHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tarn::test
{

// Runs the message loop for a while: timers, change messages, posted messages, modal results.
void pumpMessages (int milliseconds = 30);

// A real Tarn processor in a temporary HOME, prepared and fed a block of audio, with its
// editor opened through createEditor and shown in a window of its own, as a host shows it.
class EditorStage
{
public:
    // The real Tarn module, or the given one.
    explicit EditorStage (std::unique_ptr<orvane::dsp::ProductModule> module = nullptr);
    ~EditorStage();

    orvane::dsp::OrvanePluginProcessor& processor() noexcept { return *plugin; }
    orvane::dsp::OrvanePluginEditor& editor() noexcept { return *openEditor; }
    bool isOpen() const noexcept { return openEditor != nullptr; }

    void open();
    void close();

    // Gives the editor's window the keyboard focus. A popup menu closes itself at once while
    // its process is not in the foreground.
    void focus();

    // Processes one block of a sine at the given peak so the snapshot has levels in it.
    void processBlock (float peak);

    const TemporaryHome& home() const noexcept { return temporaryHome; }

private:
    TemporaryHome temporaryHome;
    std::unique_ptr<orvane::dsp::OrvanePluginProcessor> plugin;
    std::unique_ptr<orvane::dsp::OrvanePluginEditor> openEditor;
};

// Tarn with a theme that has no hardware panel.
std::unique_ptr<orvane::dsp::ProductModule> makePlainThemeModule();

// The first descendant of root (depth first) of type T that passes the test.
template <typename T, typename Test>
T* findDescendant (juce::Component& root, Test&& test)
{
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child); found != nullptr && test (*found))
            return found;
        if (auto* found = findDescendant<T> (*child, test))
            return found;
    }
    return nullptr;
}

template <typename T>
T* findDescendant (juce::Component& root)
{
    return findDescendant<T> (root, [] (const T&) { return true; });
}

// Modal windows JUCE shows on its own (warning boxes, the save dialog, file choosers).
juce::Component* findModal (const juce::String& title);
juce::AlertWindow* findAlert (const juce::String& title);
int countModals();
// The message of a warning box, as the box shows it.
juce::String alertMessage (juce::AlertWindow& alert);
// Presses the text button with this text among the component's descendants. False without one.
bool clickButton (juce::Component& root, const juce::String& text);
juce::TextButton* findTextButton (juce::Component& root, const juce::String& text);
// Closes every modal window left open (after a test failed halfway).
void dismissModals();

// JUCE's own file chooser in a modal dialog: its browser, filled in and confirmed as a user
// would (Open or Save), or cancelled.
juce::FileBrowserComponent* findBrowser (juce::Component& root);
void completeChooser (const juce::String& title, const juce::File& file);
void cancelChooser (const juce::String& title);
// Expects one warning box with this title and message, and closes it.
void expectWarning (const juce::String& title, const juce::String& message);

// Popup menus shown on the desktop.
juce::Component* findMenuWindow();
// Chooses the n-th item that can be chosen (1-based, skipping headers and separators) of the
// open menu, as the keyboard does.
bool chooseMenuItem (int position);

// One row of a menu as the user sees it.
struct MenuRow
{
    enum Kind
    {
        header,
        item,
        separator
    };
    Kind kind;
    int id;
    juce::String text;
    bool ticked;

    bool operator== (const MenuRow&) const = default;
};

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu);
void PrintTo (const MenuRow& row, std::ostream* os);

} // namespace tarn::test
