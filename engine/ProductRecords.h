#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvane::dsp
{

// The product's identity and texts. Strings are UTF-8.
struct ProductDescriptor
{
    std::string name;
    std::string displayName;
    std::string description;
    std::string version = "0.1.0";
    std::string vendor = "Orvane DSP";
    std::string legalName = "Orvane DSP Ltd.";
    std::string supportEmail = "support@orvane-dsp.example";
    std::string website = "https://orvane-dsp.example";
    std::string bundleIdentifier;
    std::string pluginCode;
    std::string manufacturerCode = TARN_MANUFACTURER_CODE;
    std::string productId;
    std::string wordmark;
    std::string productKey;
    bool productFlag = false;
    std::vector<std::string> formats { "AU", "VST3", "Standalone" };
    std::vector<std::string> categories;

    bool operator== (const ProductDescriptor&) const = default;
};

// Values of ParameterDescriptor::kind. Unknown values are treated as continuous.
enum ParameterKind : int
{
    continuous = 0,
    toggle = 1,
    choice = 2
};

// Values of ParameterDescriptor::controlStyle (only meaningful for continuous parameters).
enum ControlStyle : int
{
    mainDial = 0,
    smallDial = 1,
    horizontalSlider = 2,
    selector = 4,
    verticalSlider = 6
};

// Values of ParameterDescriptor::section: the group a control is shown under.
enum ParameterSection : int
{
    utility = 0,
    movement = 1,
    voice = 2,
    character = 3,
    tone = 4,
    output = 5,
    focus = 6,
    required = 7
};

// One parameter's definition. Values are in natural units.
struct ParameterDescriptor
{
    std::string id;
    std::string name;
    std::string shortName;
    std::string unit;
    int kind = ParameterKind::continuous;
    int controlStyle = 0;
    int section = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float interval = 0.0f;
    float skew = 1.0f;
    float defaultValue = 0.0f;
    std::vector<std::string> choices;
    bool automatable = true;
    bool presetRelevant = true;

    bool operator== (const ParameterDescriptor&) const = default;
};

// A factory preset as the product supplies it.
struct FactoryPreset
{
    std::string name;
    std::string description;
    std::vector<std::string> tags;
    std::map<std::string, float> parameters;
    std::map<std::string, std::string> payload;

    bool operator== (const FactoryPreset&) const = default;
};

// The build's identity towards the platform services.
struct ChannelIdentity
{
    std::string product;
    std::string version;
    std::string platformRuntime;

    bool operator== (const ChannelIdentity&) const = default;
};

} // namespace orvane::dsp
