/*
 * Builds a complete effect chain as an XML tree that the caller owns, so a test gets the same
 * state each time without reading a file. A table holds one row per effect, and a local helper
 * turns each row into an element with its parameters and outgoing connection. Connections are row
 * positions, so the table's order is storage order and not signal order: from the input the path
 * runs 7, 8, 6, 1, 3, 2, 4, 0, 5, 9 and then to the output. Moving, adding or removing a row means
 * renumbering the links that point past it.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace fmtest
{
/** The factory "Default" chain: noise gate, treble booster, diode drive, fuzz drive, clipper, tone stack,
    Baxandall, high-pass, low-pass and clean gain between the fixed nodes, with the factory values. */
inline std::unique_ptr<juce::XmlElement> makeDefaultChainState()
{
    struct Node
    {
        const char* uid;
        // Tells apart rows that share a uid: the two 77AF8C36 filters are 0 and 1. The input and
        // output nodes get -1.
        int inst;
        int next; // list position of the next node, -1 the output node
        std::initializer_list<std::pair<const char*, double>> params;
    };

    // clang-format off
    const Node nodes[] = {
        { "77AF8C36-B449-4CB9-9557-7A14C2C2E0DE", 0, 5, { { "on_off", 0.0 }, { "freq", 38.9530029296875 }, { "mode", 1.0 }, { "multi_mode", 0.0 }, { "multi_mode_type", 0.0 }, { "q_value", 0.707099974155426 } } },
        { "B3611F91-7CE6-484D-A065-B1A6A030CDF4", 0, 3, { { "on_off", 1.0 }, { "harmonics", 0.9007999300956726 }, { "high_q", 1.0 }, { "level", 0.7565873861312866 }, { "n_stages", 1.0 }, { "smoothing", -0.308800220489502 }, { "sustain", 0.5 } } },
        { "FAD8DF73-921A-405F-94F7-495C48440AA5", 0, 4, { { "on_off", 1.0 }, { "mids", 0.5 }, { "tone", 0.6055998802185059 }, { "type", 3.0 } } },
        { "B7EDE606-ED59-4076-AC78-7E1CFE0A36B8", 0, 2, { { "on_off", 0.0 }, { "clip1", -0.184906005859375 }, { "clip2", -0.1773583889007568 }, { "harmonics", 0.860377311706543 }, { "high_q", 1.0 }, { "level", 0.6566035151481628 }, { "smoothing", -0.1169813871383667 }, { "sustain", 0.4075469970703125 } } },
        { "AD641BBA-D7AE-46BC-A420-366E2BA4E5A4", 0, 0, { { "on_off", 0.0 }, { "bass", 0.9488004446029663 }, { "treble", 0.9223999381065369 } } },
        { "77AF8C36-B449-4CB9-9557-7A14C2C2E0DE", 1, 9, { { "on_off", 0.0 }, { "freq", 14001.9052734375 }, { "mode", 0.0 }, { "multi_mode", 0.0 }, { "multi_mode_type", 0.0 }, { "q_value", 0.707099974155426 } } },
        { "DE2EDDF3-09E2-4116-8F81-60263E4A0451", 0, 1, { { "on_off", 1.0 }, { "gain", 0.300000011920929 }, { "voice", 0.5 } } },
        { "6C6B0EC9-D800-4BDB-9C8B-E0EEE37740D9", 0, 8, { { "on_off", 0.0 }, { "attack", 1.0 }, { "hold", 10.0 }, { "makeup", 0.0 }, { "release", 208.0114288330078 }, { "thresh", -60.0 } } },
        { "3E502513-543D-4D45-92BA-CC53CF21E952", 0, 6, { { "on_off", 1.0 }, { "boost", 0.25 } } },
        { "2014CA72-561A-4B6C-8063-1AE49A46906F", 0, -1, { { "on_off", 1.0 }, { "extend", 0.0 }, { "gain", 0.0 }, { "gain_extended", 0.0 }, { "invert", 0.0 } } },
    };
    // clang-format on

    auto chain = std::make_unique<juce::XmlElement> ("effect_chain");
    chain->setAttribute ("state_version", "1.0.0");

    // Appends one effect element to the chain, which owns everything created here; the raw
    // pointers only borrow. Elements keep the order of the calls, and the connection indices rely
    // on that.
    const auto addNode = [&] (const char* uid, int inst, const char* name, int next,
                              std::initializer_list<std::pair<const char*, double>> params)
    {
        auto* effect = chain->createNewChildElement ("effect");
        effect->setAttribute ("uid", uid);
        effect->setAttribute ("inst", inst);
        effect->setAttribute ("name", name);
        auto* p = effect->createNewChildElement ("Parameters");
        p->setAttribute ("x_pos", 0.5);
        p->setAttribute ("y_pos", 0.5);
        for (const auto& [id, value] : params)
        {
            auto* param = p->createNewChildElement ("PARAM");
            param->setAttribute ("id", id);
            param->setAttribute ("value", value);
        }
        // -2 means no outgoing connection, so no port element is written; -1 is still a real link,
        // to the output node.
        if (next != -2)
        {
            auto* port = effect->createNewChildElement ("port_0");
            port->setAttribute ("connection_0", next);
            port->setAttribute ("connection_end_0", 0);
        }
    };

    for (const auto& n : nodes)
        addNode (n.uid, n.inst, "", n.next, n.params);

    // The fixed nodes come after the table so that they don't shift its positions. The input feeds
    // row 7, the gate, which is first in the signal path.
    addNode ("33B2FF10-84EF-4858-93A2-84F33E90DE3C", -1, "Input", 7, {{"on_off", 1.0}, {"test_noise", 0.0}});
    addNode ("647C342B-348E-4BD1-830C-424DE2A9F6E3", -1, "Output", -2, {{"on_off", 1.0}});
    return chain;
}
} // namespace fmtest
