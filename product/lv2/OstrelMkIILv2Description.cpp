// Writes the bundle's description (manifest.ttl, the plug-in's .ttl and presets.ttl) from a live
// processor at build time: names, ranges, defaults, choice labels and preset values all come from
// the parameter objects and the program table, through the same port mapping the client runs.
#include "OstrelMkIILv2InlineDisplay.h"
#include "OstrelMkIILv2Ports.h"
#include "OstrelMkIILv2Turtle.h"
#include "OstrelMkIILv2Uris.h"
#include "OstrelMkIIProcessor.h"
#include "qva_gui/Resources.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
using namespace OstrelMkIILv2;
using QVA::OstrelMkII::ParameterKind;

// Every other URI in the bundle is a fragment of the plug-in URI; the UI, for one, is <plugin>#ui.
const std::string pluginUri = OSTREL_LV2_URI;
const std::string uiUri = pluginUri + "#ui";
const std::string mainInputGroup = pluginUri + "#main_in";
const std::string mainOutputGroup = pluginUri + "#main_out";
const std::string sidechainGroup = pluginUri + "#sidechain";

const char* const pluginComment =
    "A tube leveling amplifier whose gain element is an optical cell: the side chain lights an "
    "electroluminescent panel, whose light lowers the resistance of a light-dependent resistor that "
    "sets the gain of an oversampled tube audio path. Compress and Limit, three optical cells, "
    "side-chain emphasis and an external side-chain input.";

// The manifest, the presets and the plug-in file all start with these prefixes. Only the plug-in
// file adds rdf:, which its scale points and its state properties use.
const char* const prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                             "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
                             "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A Turtle decimal: the shortest text that reads back as the same float, always with a point.
std::string decimal(float value)
{
    char text[64];
    // With no precision given, to_chars writes the shortest text that reads back exactly, and
    // fixed notation never uses an exponent. 64 characters hold any float this way.
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
    std::string s(text, result.ptr);
    // A negative zero prints as "-0" and is written as 0, which gets its point below: -0.0f
    // becomes "0.0", 1.0f becomes "1.0", 0.25f stays "0.25".
    if (s == "-0")
        s = "0";
    if (s.find('.') == std::string::npos)
        s += ".0";
    return s;
}

// Both overloads end in turtleString, so literal and JUCE texts are escaped the same way.
std::string quoted(const char* text)
{
    return turtleString(text);
}

std::string quoted(const juce::String& text)
{
    return turtleString(text.toStdString());
}

std::string presetUri(const juce::String& name)
{
    // Each byte that isalnum rejects becomes a hyphen, so "Vocal Leveler" gives
    // #preset-vocal-leveler; names differing only in such characters or in case give the same URI.
    std::string slug;
    for (auto c : name.toLowerCase().toStdString())
        slug += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return pluginUri + "#preset-" + slug;
}

// LV2 reads an odd or zero minor version, or an odd micro version, as a development release; the
// product version maps onto even numbers that still grow with every release.
std::pair<int, int> lv2Version()
{
    const int code = JucePlugin_VersionCode;
    // With a version code of 0x010203 (1.2.3): major 1, minor 2, patch 3 give minor version 2 *
    // 102 = 204 and micro version 6. The order holds while the minor number stays below 100.
    const int major = (code >> 16) & 0xff, minor = (code >> 8) & 0xff, patch = code & 0xff;
    return {2 * (100 * major + minor), 2 * patch};
}

// Writes one audio port as a blank node and leaves the " , " between ports to the caller. A
// side-chain port is also marked connectionOptional, so a host may leave it unconnected.
void writeAudioPort(std::ostream& os, uint32_t index, bool input, const char* symbol, const char* name,
                    const std::string& group, const char* channel, bool sidechain, const char* comment)
{
    os << "\t[\n\t\ta lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
       << "\t\tlv2:index " << index << " ;\n\t\tlv2:symbol \"" << symbol << "\" ;\n\t\tlv2:name "
       << quoted(name) << " ;\n\t\trdfs:comment " << quoted(comment) << " ;\n"
       << "\t\tpg:group <" << group << "> ;\n\t\tlv2:designation pg:" << channel << " ;\n";
    if (sidechain)
        os << "\t\tlv2:portProperty lv2:isSideChain , lv2:connectionOptional ;\n";
    os << "\t]";
}

void writeControlPort(std::ostream& os, const ControlPort& port, const juce::RangedAudioParameter& p)
{
    // The default is the parameter's 0..1 default turned into a port value. Minimum and maximum
    // come from the same port and parameter, so all three share one scale.
    os << "\t[\n\t\ta lv2:ControlPort , lv2:InputPort ;\n"
       << "\t\tlv2:index " << controlPortIndex(port.index) << " ;\n"
       << "\t\tlv2:symbol \"" << port.lv2Symbol << "\" ;\n"
       << "\t\tlv2:name " << quoted(p.getName(64)) << " ;\n"
       << "\t\tlv2:default " << decimal(toPortValue(port, p, p.getDefaultValue())) << " ;\n"
       << "\t\tlv2:minimum " << decimal(portMinimum(port, p)) << " ;\n"
       << "\t\tlv2:maximum " << decimal(portMaximum(port, p)) << " ;\n"
       << "\t\trdfs:comment " << quoted(port.lv2Comment);
    // A port with no unit writes no units:unit at all.
    if (port.lv2Unit != nullptr)
        os << " ;\n\t\tunits:unit units:" << port.lv2Unit;
    // For toggles and choices, notAutomatic is appended to their integer property list. For a
    // continuous port it stands alone. Either way, each non-automatable port states it once.
    const auto notAutomatic = port.automatable ? "" : " , pprop:notAutomatic";
    if (port.kind == ParameterKind::toggle)
        os << " ;\n\t\tlv2:portProperty lv2:integer , lv2:toggled" << notAutomatic;
    else if (port.kind == ParameterKind::choice)
        os << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration" << notAutomatic;
    else if (!port.automatable)
        os << " ;\n\t\tlv2:portProperty pprop:notAutomatic";
    // Toggles and choices get one scale point per value string, numbered from 0: a choice with
    // three labels gets 0, 1 and 2, the integers its enumeration port takes.
    if (port.kind != ParameterKind::continuous)
    {
        const auto labels = p.getAllValueStrings();
        os << " ;\n\t\tlv2:scalePoint ";
        for (int i = 0; i < labels.size(); ++i)
            os << (i > 0 ? " , " : "") << "[ rdfs:label " << quoted(labels[i]) << " ; rdf:value " << i
               << " ]";
    }
    os << " ;\n\t]";
}

void writeAtomPort(std::ostream& os, uint32_t index, bool input, const char* symbol, const char* name,
                   const char* comment)
{
    // A sequence of patch messages, designated as the control port, as the LV2 atom extension lays
    // out for messages between a plug-in and its UI.
    os << "\t[\n\t\ta atom:AtomPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
       << "\t\tlv2:index " << index << " ;\n\t\tlv2:symbol \"" << symbol << "\" ;\n\t\tlv2:name "
       << quoted(name) << " ;\n\t\trdfs:comment " << quoted(comment) << " ;\n"
       << "\t\tatom:bufferType atom:Sequence ;\n\t\tatom:supports patch:Message ;\n"
       << "\t\tlv2:designation lv2:control ;\n"
       // Hosts and tools without the panel (lv2apply, say) may leave them unconnected.
       << "\t\tlv2:portProperty lv2:connectionOptional ;\n\t]";
}

// The properties the plug-in keeps beside its ports, for readers of a saved state.
void writeStateProperties(std::ostream& os)
{
    os << "<" << activeSlotUri << ">\n\ta rdf:Property ;\n\trdfs:label \"A/B active slot\" ;\n"
       << "\trdfs:comment \"Which of the two compared settings the control ports hold: 0 is A, 1 is B.\" ;\n"
       << "\trdfs:range atom:Int .\n\n";
    os << "<" << inactiveSettingUri << ">\n\ta rdf:Property ;\n\trdfs:label \"A/B inactive setting\" ;\n"
       << "\trdfs:comment \"The other compared setting: one value from 0 to 1 per control, in port order.\" "
          ";\n"
       << "\trdfs:range atom:Vector .\n\n";
    os << "<" << comparisonUri << ">\n\ta rdf:Property ;\n\trdfs:label \"A/B comparison\" ;\n"
       << "\trdfs:comment \"The active slot and the inactive setting together, as the panel and the "
          "plug-in exchange them.\" ;\n"
       << "\trdfs:range atom:Object .\n\n";
}

// The output runs in this order: the port groups, the UI, the state properties, the inline
// display's terms, and then the plug-in itself. Its ports come as one list separated by " , " and
// closed by " .".
void writePlugin(std::ostream& os, OstrelMkIIProcessor& processor, const std::string& binary)
{
    os << prefixes << "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n";

    os << "<" << mainInputGroup << ">\n\ta pg:InputGroup , pg:StereoGroup ;\n\tlv2:symbol \"main_in\" ;\n"
       << "\tlv2:name \"Input\" .\n\n";
    os << "<" << mainOutputGroup << ">\n\ta pg:OutputGroup , pg:StereoGroup ;\n\tlv2:symbol \"main_out\" ;\n"
       << "\tlv2:name \"Output\" .\n\n";
    // The side-chain group is declared a side chain of the main input group, which the side-chain
    // ports' own isSideChain property repeats per port.
    os << "<" << sidechainGroup << ">\n\ta pg:InputGroup , pg:StereoGroup ;\n\tlv2:symbol \"sidechain\" ;\n"
       << "\tlv2:name \"Sidechain\" ;\n\tpg:sideChainOf <" << mainInputGroup << "> .\n\n";

    // The portNotification entries ask the host to forward the needle as floats and the notify
    // port's messages as atom events to the UI; only these two outputs are named.
    os << "<" << uiUri << ">\n\ta ui:X11UI ;\n\tlv2:binary <" << binary << "> ;\n"
       << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
       << "\tlv2:optionalFeature ui:touch , ui:resize , ui:noUserResize , opts:options , urid:map ;\n"
       << "\topts:supportedOption ui:scaleFactor ;\n"
       << "\tlv2:extensionData ui:idleInterface ;\n"
       << "\tui:portNotification [\n\t\tui:plugin <" << pluginUri << "> ;\n\t\tlv2:symbol \"needle\" ;\n"
       << "\t\tui:protocol ui:floatProtocol\n\t] , [\n\t\tui:plugin <" << pluginUri << "> ;\n"
       << "\t\tlv2:symbol \"notify\" ;\n\t\tui:protocol atom:eventTransfer\n\t] .\n\n";
    writeStateProperties(os);
    // No schema of the inline display extension is installed with LV2: a validator knows its terms
    // only from what is said of them here.
    os << "<" << inlineDisplayInterfaceUri << ">\n\ta lv2:ExtensionData .\n\n";
    os << "<" << inlineDisplayQueueDrawUri << ">\n\ta lv2:Feature .\n\n";

    const auto [minorVersion, microVersion] = lv2Version();
    os << "<" << pluginUri << ">\n\ta lv2:Plugin , lv2:CompressorPlugin , doap:Project ;\n"
       << "\tdoap:name " << quoted(processor.getName()) << " ;\n"
       << "\trdfs:comment " << quoted(pluginComment) << " ;\n"
       << "\tdoap:maintainer [\n\t\tfoaf:name " << quoted(JucePlugin_Manufacturer) << " ;\n"
       << "\t\tfoaf:homepage <" << QVA::makerWebSite << ">\n\t] ;\n"
       << "\tlv2:minorVersion " << minorVersion << " ;\n\tlv2:microVersion " << microVersion << " ;\n"
       << "\tlv2:binary <" << binary << "> ;\n"
       << "\tlv2:optionalFeature lv2:hardRTCapable , bufsz:boundedBlockLength , opts:options , urid:map , <"
       << inlineDisplayQueueDrawUri << "> ;\n"
       << "\tlv2:extensionData state:interface , <" << inlineDisplayInterfaceUri << "> ;\n"
       << "\topts:supportedOption bufsz:maxBlockLength ;\n"
       << "\tpg:mainInput <" << mainInputGroup << "> ;\n\tpg:mainOutput <" << mainOutputGroup << "> ;\n"
       << "\tui:ui <" << uiUri << "> ;\n"
       << "\tlv2:port\n";

    // The audio ports come first. Their indices, like the control, meter and atom ports' indices
    // below, are the constants the client uses.
    writeAudioPort(os, inputLeft, true, "in_l", "Input L", mainInputGroup, "left", false,
                   "Main input, left channel.");
    os << " , ";
    writeAudioPort(os, inputRight, true, "in_r", "Input R", mainInputGroup, "right", false,
                   "Main input, right channel.");
    os << " , ";
    writeAudioPort(os, outputLeft, false, "out_l", "Output L", mainOutputGroup, "left", false,
                   "Output, left channel, delayed by the reported latency.");
    os << " , ";
    writeAudioPort(os, outputRight, false, "out_r", "Output R", mainOutputGroup, "right", false,
                   "Output, right channel, delayed by the reported latency.");
    os << " , ";
    writeAudioPort(os, sidechainLeft, true, "sc_l", "Sidechain L", sidechainGroup, "left", true,
                   "Side-chain key, left channel: keys the optical cell while Ext Sidechain is on.");
    os << " , ";
    writeAudioPort(os, sidechainRight, true, "sc_r", "Sidechain R", sidechainGroup, "right", true,
                   "Side-chain key, right channel: keys the optical cell while Ext Sidechain is on.");

    // Each control port is written with the parameter at port.index, so its name, range, default
    // and labels come from that parameter. The separator comes first because the audio ports
    // precede it.
    for (const auto& port : controlPorts)
    {
        os << " , ";
        writeControlPort(os, port, *processor.parameter(port.index));
    }

    // The gain-reduction meter runs from 0 to gainReductionRangeDb decibels.
    os << " , \n\t[\n\t\ta lv2:ControlPort , lv2:OutputPort ;\n\t\tlv2:index " << gainReduction << " ;\n"
       << "\t\tlv2:symbol \"gain_reduction\" ;\n\t\tlv2:name "
       << quoted(OstrelMkIIParameters::gainReductionMeterName)
       << " ;\n\t\trdfs:comment \"How far the optical cell lowers the level, in decibels (0 at rest).\" ;\n"
       << "\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum " << decimal(gainReductionRangeDb) << " ;\n"
       << "\t\tunits:unit units:db ;\n\t]";
    // The latency's maximum is what the processor built here reports, so the description holds one
    // fixed value.
    os << " , \n\t[\n\t\ta lv2:ControlPort , lv2:OutputPort ;\n\t\tlv2:index " << latency << " ;\n"
       << "\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n"
       << "\t\trdfs:comment \"The delay of the processed signal, in samples, the same at every rate.\" ;\n"
       << "\t\tlv2:designation lv2:latency ;\n"
       << "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum " << processor.getLatencySamples() << " ;\n"
       << "\t\tunits:unit units:frame ;\n"
       << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , pprop:notOnGUI ;\n\t]";
    // The enabled port carries the lv2:enabled designation, which lets a host drive its bypass
    // through it. Its default of 1 means processing.
    os << " , \n\t[\n\t\ta lv2:ControlPort , lv2:InputPort ;\n\t\tlv2:index " << enabled << " ;\n"
       << "\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;\n"
       << "\t\trdfs:comment \"The host's bypass: off plays the input, delayed like the processed signal.\" "
          ";\n"
       << "\t\tlv2:designation lv2:enabled ;\n"
       << "\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
       << "\t\tlv2:portProperty lv2:integer , lv2:toggled , pprop:notOnGUI ;\n\t]";
    // The needle is hidden from generic host UIs and not automatable. Only the panel reads it,
    // through the notification declared for the UI above.
    os << " , \n\t[\n\t\ta lv2:ControlPort , lv2:OutputPort ;\n\t\tlv2:index " << needle << " ;\n"
       << "\t\tlv2:symbol \"needle\" ;\n\t\tlv2:name \"VU Needle\" ;\n"
       << "\t\trdfs:comment \"Where the panel's VU needle stands, 0 to 1 across the scale; for the panel.\" "
          ";\n"
       << "\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
       << "\t\tlv2:portProperty pprop:notOnGUI , pprop:notAutomatic ;\n\t]";
    os << " , \n";
    writeAtomPort(os, controlMessages, true, "control", "Control",
                  "Messages from the panel: the A/B comparison it changed, or a request for the plug-in's.");
    os << " , \n";
    writeAtomPort(os, notifications, false, "notify", "Notify",
                  "Messages to the panel: the plug-in's A/B comparison, when asked for and after a state "
                  "was restored.");
    // The final " ." closes the plug-in's description after its last port.
    os << " .\n";
}

void writePresets(std::ostream& os, OstrelMkIIProcessor& processor)
{
    os << prefixes;
    // One preset is written per factory program, with a subject URI equal to the one the manifest
    // gives it.
    for (int k = 0; k < processor.getNumFactoryPrograms(); ++k)
    {
        const auto& program = processor.getProgram(k);
        os << "<" << presetUri(program.name) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << pluginUri
           << "> ;\n"
           << "\trdfs:label " << quoted(program.name) << " ;\n\tlv2:port ";
        // The i-th program value goes to controlPorts[i] and to parameter i alike. Presets
        // therefore need the port table listed in parameter order, unlike writeControlPort, which
        // uses port.index.
        for (int i = 0; i < program.numValues; ++i)
        {
            const auto& port = controlPorts[static_cast<size_t>(i)];
            auto* p = processor.parameter(i);
            os << (i > 0 ? " , " : "") << "[\n\t\tlv2:symbol \"" << port.lv2Symbol << "\" ;\n\t\tpset:value "
               << decimal(toPortValue(port, *p, program.values[static_cast<size_t>(i)])) << "\n\t]";
        }
        os << " .\n\n";
    }
}

// The manifest names the plug-in, its UI and each preset with its type and binary, and points to
// the file that describes it. A host can then list them without reading the larger files.
void writeManifest(std::ostream& os, OstrelMkIIProcessor& processor, const std::string& binary,
                   const std::string& pluginTtl)
{
    os << prefixes;
    os << "<" << pluginUri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary << "> ;\n\trdfs:seeAlso <"
       << pluginTtl << "> .\n\n";
    os << "<" << uiUri << ">\n\ta ui:X11UI ;\n\tlv2:binary <" << binary << "> ;\n\trdfs:seeAlso <"
       << pluginTtl << "> .\n\n";
    for (int k = 0; k < processor.getNumFactoryPrograms(); ++k)
        os << "<" << presetUri(processor.getProgram(k).name) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <"
           << pluginUri << "> ;\n\trdfs:seeAlso <presets.ttl> .\n\n";
}

bool writeFile(const juce::File& file, const std::string& text)
{
    // The file is truncated before writing. The stream's state after the write tells whether
    // opening and writing both worked.
    std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}
} // namespace

int main(int argc, char** argv)
{
    // Exit codes: 2 for wrong usage, 1 for a folder or file that could not be made, 0 when all
    // three files are written.
    if (argc != 3)
    {
        std::cerr << "usage: ostrel-lv2-description BUNDLE_FOLDER BINARY_NAME\n";
        return 2;
    }
    // Keeps JUCE initialised while the processor is built and the files are written.
    const juce::ScopedJuceInitialiser_GUI juceLibrary;
    // A relative BUNDLE_FOLDER is taken from the working directory.
    const juce::File bundle(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const std::string binary = argv[2];
    const std::string pluginTtl = "OstrelMkII.ttl";
    // A folder that already exists is accepted; only a failure to create it ends the run.
    if (!bundle.createDirectory())
    {
        std::cerr << "cannot create " << bundle.getFullPathName() << "\n";
        return 1;
    }

    // A bundle folder made by an earlier build (JUCE's client wrote other files) keeps only what
    // this bundle holds, so hosts cannot pick up a stale description or binary.
    for (const auto& entry :
         juce::RangedDirectoryIterator(bundle, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto name = entry.getFile().getFileName().toStdString();
        // Only the binary and the three description files are kept, whatever their age; every
        // other file or folder in the bundle is deleted with its contents.
        if (name != binary && name != pluginTtl && name != "manifest.ttl" && name != "presets.ttl")
            entry.getFile().deleteRecursively();
    }

    // A default processor supplies the parameters, programs and latency that the writers read.
    OstrelMkIIProcessor processor;
    std::ostringstream manifest, plugin, presets;
    writeManifest(manifest, processor, binary, pluginTtl);
    writePlugin(plugin, processor, binary);
    writePresets(presets, processor);

    // The writes short-circuit: if the plug-in file fails, presets.ttl is not written, and it
    // keeps whatever an earlier run left.
    const bool ok = writeFile(bundle.getChildFile("manifest.ttl"), manifest.str()) &&
                    writeFile(bundle.getChildFile(pluginTtl), plugin.str()) &&
                    writeFile(bundle.getChildFile("presets.ttl"), presets.str());
    if (!ok)
        std::cerr << "cannot write the description into " << bundle.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
