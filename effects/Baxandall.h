#pragma once

#include <array>

namespace pdb
{
/** The bridge of the Baxandall network seen as a six-port R-type junction.

    Ports (from + node to - node): 0 treble top I-O, 1 output parallel O-ground, 2 bass-to-output resistor B-O,
    3 bass bottom B-ground, 4 bass top I-B, 5 (up) ground-I towards the input.
*/
struct BaxandallBridge
{
    static constexpr int numPorts = 6;
    static constexpr int upPort = 5;

    /** s[row][column]: reflected wave of port row for a unit incident wave at port column. */
    std::array<std::array<float, numPorts>, numPorts> s {};
    /** Resistance seen at the up-port, which the scattering matrix is adapted to. */
    float upPortResistance = 1.0e-9f;

    /** Solves the junction for the port resistances of ports 0 to 4 (closed form, no matrix solve). */
    void compute (float r0, float r1, float r2, float r3, float r4) noexcept;
};

/** Bass or treble knob value (0..1) to the potentiometer position the circuit uses. */
float baxandallPotPosition (float knobValue) noexcept;

/** The fixed make-up gain after the passive network (+21 dB). */
inline constexpr float baxandallMakeupGain = 11.2201862f;
} // namespace pdb
