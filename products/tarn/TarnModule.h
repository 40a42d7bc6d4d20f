#pragma once

#include "ProductModule.h"

namespace orvane::dsp::products::tarn
{

// The Tarn product. Holds no data: every query builds its record afresh.
class TarnModule final : public ProductModule
{
public:
    ProductDescriptor describeProduct() const override;
    std::vector<ParameterDescriptor> describeParameters() const override;
    std::unique_ptr<AudioEngine> createEngine() const override;
    ChannelIdentity channelIdentity() const override;
    std::vector<FactoryPreset> factoryPresets() const override;
    EditorTheme editorTheme() const override;
    double tailLengthSeconds() const override;
    std::map<std::string, std::string> payloadDefaults() const override;
};

} // namespace orvane::dsp::products::tarn
