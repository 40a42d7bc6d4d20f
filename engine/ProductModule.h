#pragma once

#include "AudioEngine.h"
#include "EditorTheme.h"
#include "ProductRecords.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::dsp
{

// Everything that makes the plug-in this product reaches the platform through this interface.
// Every query builds its record afresh and changes nothing.
class ProductModule
{
public:
    virtual ~ProductModule() = default;

    virtual ProductDescriptor describeProduct() const = 0;
    virtual std::vector<ParameterDescriptor> describeParameters() const = 0;
    virtual std::unique_ptr<AudioEngine> createEngine() const = 0;
    virtual ChannelIdentity channelIdentity() const = 0;
    virtual std::vector<FactoryPreset> factoryPresets() const = 0;
    virtual EditorTheme editorTheme() const = 0;
    virtual double tailLengthSeconds() const = 0;
    virtual std::map<std::string, std::string> payloadDefaults() const = 0;
};

} // namespace orvane::dsp
