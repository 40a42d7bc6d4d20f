/*
 * Switches a component's window to the engine named exactly "GDI", but only when the window exists
 * and another engine is current.
 */
#include "RendererPreference.h"

namespace orvane::dsp
{

void preferGdiRenderer (juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return;

    const auto index = peer->getAvailableRenderingEngines().indexOf ("GDI", false);

    if (index >= 0 && index != peer->getCurrentRenderingEngine())
        peer->setCurrentRenderingEngine (index);
}

} // namespace orvane::dsp
