// The user's own artwork on the hardware panel: single pictures from PNG files, and appearance
// packs (a manifest with the three pictures in a folder beside it) loaded and exported.
#include "AppearancePack.h"
#include "EditorSource.h"
#include "OrvaneWorkspaceComponent.h"
#include "SharedImageCache.h"
#include "UserArtwork.h"

namespace orvane::dsp
{

void OrvaneWorkspaceComponent::applyPanelArt (juce::Image image)
{
    panelArt = std::move (image);
    refreshDisplayBackdrop();
    repaint();
}

void OrvaneWorkspaceComponent::applyKnobStrip (juce::Image strip, bool main)
{
    if (main)
        mainDialLookAndFeel->setStrip (std::move (strip), false);
    else
        smallDialLookAndFeel.setSharedStrip (std::move (strip));
    repaint();
}

bool OrvaneWorkspaceComponent::setPanelArtFromFile (const juce::File& file)
{
    auto image = UserArtwork::loadImage (file, UserArtwork::chassis);
    if (! image.isValid())
        return false;

    applyPanelArt (std::move (image));
    return true;
}

bool OrvaneWorkspaceComponent::setKnobStripFromFile (const juce::File& file, bool main)
{
    if (main && mainDialLookAndFeel == nullptr)
        return false;

    auto strip = UserArtwork::loadImage (file, main ? UserArtwork::mainKnobStrip : UserArtwork::secondaryKnobStrip);
    if (! strip.isValid())
        return false;

    applyKnobStrip (std::move (strip), main);
    return true;
}

bool OrvaneWorkspaceComponent::loadAppearancePack (const juce::File& manifest, int& finishOut)
{
    const auto contents = AppearancePack::read (manifest);
    if (! contents || mainDialLookAndFeel == nullptr)
        return false;

    // Every picture is checked before the first is applied: a bad pack changes nothing.
    std::array<juce::Image, 3> images;
    for (int slot = 0; slot < 3; ++slot)
    {
        images[(size_t) slot] = UserArtwork::loadImage (contents->assets[(size_t) slot], slot);
        if (! images[(size_t) slot].isValid())
            return false;
    }

    applyPanelArt (std::move (images[UserArtwork::chassis]));
    applyKnobStrip (std::move (images[UserArtwork::mainKnobStrip]), true);
    applyKnobStrip (std::move (images[UserArtwork::secondaryKnobStrip]), false);
    finishOut = contents->finish;
    return true;
}

bool OrvaneWorkspaceComponent::exportAppearancePack (const juce::File& manifest, int finishToStore)
{
    const auto folder = AppearancePack::assetFolder (manifest);
    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return false;

    const auto asset = [&folder] (int slot) { return folder.getChildFile (AppearancePack::assetFileNames[(size_t) slot]); };

    if (! writePngFile (panelArt, asset (UserArtwork::chassis)))
        return false;

    if (mainDialLookAndFeel == nullptr || ! writePngFile (mainDialLookAndFeel->getStrip(), asset (UserArtwork::mainKnobStrip)))
        return false;

    // The theme's strip is decoded only here, when no user strip is loaded.
    auto secondary = smallDialLookAndFeel.getSharedStrip();
    if (! secondary.isValid())
        secondary = ui::SharedImageCache::decode (processor.getEditorTheme().smallKnobStrip);

    if (! writePngFile (secondary, asset (UserArtwork::secondaryKnobStrip)))
        return false;

    return AppearancePack::writeManifest (manifest, finishToStore);
}

} // namespace orvane::dsp
