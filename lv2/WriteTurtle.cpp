// Writes the bundle's manifest.ttl and justkeys.ttl from the port table, at build time, so
// that the ranges the host shows are the ones the plugin keeps to.
//   justkeys-lv2-turtle BUNDLE_DIR BINARY_NAME

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "facts/InstrumentFacts.h"
#include "lv2/PluginPorts.h"

namespace {

using lv2plugin::ControlKind;
using lv2plugin::ControlPort;

// Shortest text that reads back as the same float, as the host stores the port's value.
std::string number(double value) {
    // Nine significant digits are enough to tell any two floats apart, and narrowing to float
    // first prints the value a port can really hold: 0.1 comes out as 0.100000001.
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(value)));
    std::string out = text;
    // Turtle reads a bare 440 as an integer, so a whole number gets a fraction: 440 becomes 440.0.
    if (out.find_first_of(".e") == std::string::npos) {
        out += ".0";
    } else if (out.find('e') != std::string::npos && out.find('.') == std::string::npos) {
        // An exponent without a point gets one in front of the e: 1e+09 becomes 1.0e+09.
        out.insert(out.find('e'), ".0");
    }
    return out;
}

// Maps the port table's unit to a name under the units: prefix that pluginTurtle declares. A unit
// not listed here gives null, and writeControl then writes no unit at all.
const char* unitOf(std::string_view unit) {
    if (unit == "Hz") {
        return "units:hz";
    }
    if (unit == "ms") {
        return "units:ms";
    }
    if (unit == "note") {
        return "units:midiNote";
    }
    if (unit == "cents") {
        return "units:cent";
    }
    if (unit == "semitones") {
        return "units:semitone12TET";
    }
    return nullptr;
}

// The position in the array is the value written, so the second choice gets rdf:value 1.0.
// Reordering the choices therefore changes what a stored port value means. The comma goes before
// each entry but the first, as the list follows straight on the "lv2:scalePoint " written by
// writeControl.
template <std::size_t N>
void writeChoices(std::ostringstream& out, const std::array<facts::Choice, N>& choices) {
    for (std::size_t c = 0; c < N; ++c) {
        out << (c == 0 ? "" : " , ") << "[ rdfs:label \"" << choices[c].title << "\" ; rdf:value "
            << c << ".0 ]";
    }
}

// An enumeration's scale points, named as the window names its choices.
void writeScalePoints(std::ostringstream& out, uint32_t control) {
    switch (static_cast<lv2plugin::Control>(control)) {
        case lv2plugin::Control::Timbre:
            writeChoices(out, facts::kTimbreChoices);
            break;
        case lv2plugin::Control::KeyboardMap:
            writeChoices(out, facts::kKeyboardMapChoices);
            break;
        case lv2plugin::Control::ChordPlacement:
            writeChoices(out, facts::kChordPlacementChoices);
            break;
        case lv2plugin::Control::PrimeLimit:
            // Here the value is the limit itself and not its position: an entry of 7 is written
            // with label "7" and value 7.0.
            for (std::size_t c = 0; c < facts::kPrimeLimitChoices.size(); ++c) {
                const int32_t limit = facts::kPrimeLimitChoices[c];
                out << (c == 0 ? "" : " , ") << "[ rdfs:label \"" << limit << "\" ; rdf:value "
                    << limit << ".0 ]";
            }
            break;
        // Writes nothing, which after "lv2:scalePoint " would leave the statement without an
        // object. A new Enumeration control needs a case of its own above.
        default:
            break;
    }
}

// Starts by closing the bracket of the port before it and leaves its own open, so it must follow a
// port already written, and whatever comes next must close this one.
void writeControl(std::ostringstream& out, uint32_t index, const ControlPort& port) {
    out << "\t] , [\n\t\ta lv2:InputPort , lv2:ControlPort ;\n";
    out << "\t\tlv2:index " << index << " ;\n";
    out << "\t\tlv2:symbol \"" << port.symbol << "\" ;\n";
    out << "\t\tlv2:name \"" << port.name << "\" ;\n";
    out << "\t\tlv2:default " << number(port.defaultValue) << " ;\n";
    out << "\t\tlv2:minimum " << number(port.lowest) << " ;\n";
    // No semicolon yet: the kind and the unit are both optional, and each one that is written puts
    // the " ;" in front of itself.
    out << "\t\tlv2:maximum " << number(port.highest);
    switch (port.kind) {
        case ControlKind::Integer:
            out << " ;\n\t\tlv2:portProperty lv2:integer";
            break;
        case ControlKind::Toggle:
            out << " ;\n\t\tlv2:portProperty lv2:toggled";
            break;
        case ControlKind::Enumeration:
            out << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ";
            // Port indices count the audio and event ports too; taking off kFirstControl gives
            // back the control's number, which writeScalePoints switches on.
            writeScalePoints(out, index - lv2plugin::kFirstControl);
            break;
        case ControlKind::Float:
            break;
    }
    if (const char* unit = unitOf(port.unit)) {
        out << " ;\n\t\tunits:unit " << unit;
    }
    out << "\n";
}

// Writes the session parameter first, then the plugin with its fixed ports, the controls and the
// notify port as one long statement. Indices come from the constants of PluginPorts.h, not from
// the order of the text, so the two must be kept in step when a port is added.
std::string pluginTurtle() {
    std::ostringstream out;
    out << "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
           "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
           "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
           "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";
    // Declared as a parameter of its own so that patch:writable below can name it by the same URI;
    // the host sets it with a patch message to the control input, which is why that port supports
    // patch:Message as well as MIDI.
    out << "<" << lv2plugin::kSessionParameterUri << ">\n"
        << "\ta lv2:Parameter ;\n\trdfs:label \"Session file\" ;\n\trdfs:range atom:Path .\n\n";
    out << "<" << lv2plugin::kPluginUri << ">\n"
        << "\ta lv2:Plugin , lv2:InstrumentPlugin ;\n"
           "\tdoap:name \"justkeys\" ;\n"
           "\tlv2:requiredFeature urid:map , work:schedule ;\n"
           "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
           "\tlv2:extensionData state:interface , work:interface ;\n"
        << "\tpatch:writable <" << lv2plugin::kSessionParameterUri << "> ;\n"
        << "\tlv2:port [\n"
           "\t\ta lv2:InputPort , atom:AtomPort ;\n"
           "\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tatom:supports midi:MidiEvent , patch:Message ;\n"
           "\t\tlv2:designation lv2:control ;\n"
        << "\t\tlv2:index " << lv2plugin::kControlIn << " ;\n"
        << "\t\tlv2:symbol \"control\" ;\n\t\tlv2:name \"MIDI in\"\n"
           "\t] , [\n"
           "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
           "\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tatom:supports midi:MidiEvent ;\n"
           "\t\trsz:minimumSize 16384 ;\n"
        << "\t\tlv2:index " << lv2plugin::kMidiOut << " ;\n"
        << "\t\tlv2:symbol \"midi_out\" ;\n\t\tlv2:name \"MIDI out\"\n"
           "\t] , [\n"
           "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << lv2plugin::kLeftOut << " ;\n"
        << "\t\tlv2:symbol \"out_left\" ;\n\t\tlv2:name \"Left\"\n"
           "\t] , [\n"
           "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
        << "\t\tlv2:index " << lv2plugin::kRightOut << " ;\n"
        << "\t\tlv2:symbol \"out_right\" ;\n\t\tlv2:name \"Right\"\n"
           "\t] , [\n"
           "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << lv2plugin::kLatencyOut << " ;\n"
        << "\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n"
           "\t\tlv2:designation lv2:latency ;\n"
           "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
           "\t\tunits:unit units:frame\n";
    // A control's place in kControls fixes its port index, kFirstControl + c; inserting an entry
    // in the middle moves every control after it.
    for (uint32_t c = 0; c < lv2plugin::kControlCount; ++c) {
        writeControl(out, lv2plugin::kFirstControl + c, lv2plugin::kControls[c]);
    }
    // The first bracket closes the last control's port, and the final full stop ends the whole
    // plugin statement begun above.
    out << "\t] , [\n"
           "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
           "\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tatom:supports patch:Message ;\n"
           "\t\tlv2:designation lv2:control ;\n"
        << "\t\tlv2:index " << lv2plugin::kNotifyOut << " ;\n"
        << "\t\tlv2:symbol \"notify\" ;\n\t\tlv2:name \"Notify\"\n"
           "\t] .\n";
    return out.str();
}

// The short file a host reads to find the plugin. Both names in angle brackets are relative, so
// they resolve against the bundle: the binary must lie there under exactly this name, and
// justkeys.ttl must match the name main writes.
std::string manifestTurtle(const std::string& binary) {
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
        << "<" << lv2plugin::kPluginUri << ">\n"
        << "\ta lv2:Plugin ;\n\tlv2:binary <" << binary << "> ;\n"
        << "\trdfs:seeAlso <justkeys.ttl> .\n";
    return out.str();
}

// Every step checked: a bundle with half a file must fail the build, not the host.
bool writeFile(const std::string& path, const std::string& text) {
    // Binary mode keeps line ends as they are in the text, so the output is the same bytes on
    // every platform.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Saved now because fclose may set errno itself and hide why the write fell short.
    const int writeError = errno;
    // Called whether or not the write succeeded, so the file is closed either way. Buffered bytes
    // may reach the disk only here, so a full disk can show up as a failed close after a complete
    // fwrite.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(),
                     std::strerror(written ? errno : writeError));
        // Removes the partial file, so that a later build step cannot take it for a finished one.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Exits with 2 for a wrong call, 1 when a file could not be written and 0 when both were. A failed
// manifest stops the run before the second file is tried.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BUNDLE_DIR BINARY_NAME\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    return writeFile(dir + "/manifest.ttl", manifestTurtle(argv[2])) &&
                   writeFile(dir + "/justkeys.ttl", pluginTurtle())
               ? 0
               : 1;
}
