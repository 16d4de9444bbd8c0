#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace cmn
{
/** FFTW's planner (and plan destruction) is not thread-safe, while executing a plan is.
    Everything in the process that creates or destroys an FFTW plan takes this lock. */
std::mutex& getFftwPlannerLock();

/** Holder of a real FFT of size N with split real/imaginary results of N/2 + 1 bins.

    The engine is exchangeable; the analyser reaches size, bins, real and imag directly.
    prepare() is the only call that allocates or plans, so it must not run on the audio thread,
    and never while another thread transforms with the same holder.
*/
class FftImpl
{
public:
    /** A real FFT engine. The forward direction is unscaled: bin k is sum x[n] e^(-2 pi i k n / N). */
    class FFTCalc
    {
    public:
        virtual ~FFTCalc() = default;

        /** Makes the engine ready for N real samples (N even); 0 releases everything. */
        virtual void prepare (std::uint64_t n) = 0;

        /** Reads N samples (left untouched) and writes N/2 + 1 bins into real and imag;
            imag[0] and imag[N/2] are exactly 0. */
        virtual void forward (const float* input, float* real, float* imag) = 0;

        /** Reads N/2 + 1 bins (imag[0] and imag[N/2] are ignored) and writes N samples:
            N times the signal, or the signal itself when scale is true. */
        virtual void inverse (const float* real, const float* imag, float* output, bool scale) = 0;
    };

    FftImpl();
    virtual ~FftImpl();

    /** Sets the transform size; an unchanged size keeps the engine's plan and buffers. */
    void prepare (std::uint64_t n);

    std::unique_ptr<FFTCalc> engine;
    std::uint64_t size = 0;
    std::uint64_t bins = 0;
    std::vector<float> real;
    std::vector<float> imag;

private:
    FftImpl (const FftImpl&) = delete;
    FftImpl& operator= (const FftImpl&) = delete;
};

/** The real-FFT engine, on FFTW3 in single precision.

    Planning happens only in prepare(), under getFftwPlannerLock(); forward() and inverse() run the
    prepared plans on the engine's own aligned buffers and allocate nothing. A transform asked of an
    engine without a plan (never prepared, size 0, or refused by FFTW) leaves the outputs untouched.
*/
class PfFFT final : public FftImpl::FFTCalc
{
public:
    PfFFT() = default;
    ~PfFFT() override;

    void prepare (std::uint64_t n) override;
    void forward (const float* input, float* real, float* imag) override;
    void inverse (const float* real, const float* imag, float* output, bool scale) override;

    /** Frees the plans and the buffers; the size stays as it was. */
    void release();

    std::uint64_t getSize() const noexcept { return size; }
    bool isReady() const noexcept { return forwardPlan != nullptr && backwardPlan != nullptr; }

    // The engine's own buffers, so callers can tell that a re-preparation kept them.
    const float* getInputBuffer() const noexcept { return inputBuffer; }
    const float* getWorkBuffer() const noexcept { return workBuffer; }
    const float* getOutputBuffer() const noexcept { return outputBuffer; }

private:
    std::uint64_t size = 0;
    void* forwardPlan = nullptr;   // fftwf_plan, kept opaque so users need not include fftw3.h
    void* backwardPlan = nullptr;  // fftwf_plan
    float* inputBuffer = nullptr;  // N real samples
    float* workBuffer = nullptr;   // N/2 + 1 interleaved complex bins (N + 2 floats)
    float* outputBuffer = nullptr; // N real samples

    PfFFT (const PfFFT&) = delete;
    PfFFT& operator= (const PfFFT&) = delete;
};
} // namespace cmn
