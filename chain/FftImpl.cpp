/*
 * Wraps FFTW's single-precision real transforms behind a holder that owns the engine and the split
 * spectrum arrays. The holder's prepare() passes the size on to the engine, which allocates its
 * buffers and binds two plans to them. forward() and inverse() then copy the caller's data in,
 * execute a plan and copy the result out. Creating and destroying plans goes through one shared
 * lock, which execution does not take.
 */
#include "chain/FftImpl.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace cmn
{
std::mutex& getFftwPlannerLock()
{
    // Constructed on the first call, so code running during static initialisation can use it
    // whatever the order of the translation units.
    static std::mutex lock;
    return lock;
}

//==============================================================================
FftImpl::FftImpl()
    : engine (std::make_unique<PfFFT>())
{
}

FftImpl::~FftImpl()
{
    real = {};
    imag = {};
    engine.reset();
}

void FftImpl::prepare (std::uint64_t n)
{
    size = n;
    engine->prepare (n);
    // N = 1024 gives 513 bins, DC to Nyquist; the test keeps size 0 at 0 bins instead of 1.
    bins = n > 0 ? n / 2 + 1 : 0;
    real.resize ((size_t) n, 0.0f);
    imag.resize ((size_t) n, 0.0f);
}

//==============================================================================
namespace
{
float* allocateZeroed (size_t numFloats)
{
    auto* p = static_cast<float*> (fftwf_malloc (numFloats * sizeof (float)));
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset (p, 0, numFloats * sizeof (float));
    return p;
}
} // namespace

PfFFT::~PfFFT()
{
    release();
}

void PfFFT::release()
{
    if (forwardPlan != nullptr || backwardPlan != nullptr)
    {
        const std::lock_guard<std::mutex> guard (getFftwPlannerLock());
        if (forwardPlan != nullptr)
            fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
        if (backwardPlan != nullptr)
            fftwf_destroy_plan (static_cast<fftwf_plan> (backwardPlan));
    }
    forwardPlan = nullptr;
    backwardPlan = nullptr;

    // Freed only after the plans, which refer to these buffers. Nulling the pointers lets
    // release() run again, as it does when the destructor follows a failed prepare().
    fftwf_free (inputBuffer);
    fftwf_free (workBuffer);
    fftwf_free (outputBuffer);
    inputBuffer = workBuffer = outputBuffer = nullptr;
}

void PfFFT::prepare (std::uint64_t n)
{
    if (n == size)
        return;

    release();
    size = n;
    if (n == 0)
        return;

    try
    {
        inputBuffer = allocateZeroed ((size_t) n);
        workBuffer = allocateZeroed ((size_t) n + 2);
        outputBuffer = allocateZeroed ((size_t) n);
    }
    catch (...)
    {
        // Undoes a partial allocation; size 0 makes a later call with the same n try again instead
        // of returning early.
        release();
        size = 0;
        throw;
    }

    {
        // FFTW_ESTIMATE plans without running trial transforms over the buffers, so planning is quick
        // and leaves them as allocated; with the plans bound to our buffers no transform allocates.
        const std::lock_guard<std::mutex> guard (getFftwPlannerLock());
        auto* spectrum = reinterpret_cast<fftwf_complex*> (workBuffer);
        forwardPlan = fftwf_plan_dft_r2c_1d ((int) n, inputBuffer, spectrum, FFTW_ESTIMATE);
        backwardPlan = fftwf_plan_dft_c2r_1d ((int) n, spectrum, outputBuffer, FFTW_ESTIMATE);
    }
}

void PfFFT::forward (const float* input, float* real, float* imag)
{
    if (!isReady())
        return;

    const auto n = (size_t) size;
    const auto half = n / 2;
    std::memcpy (inputBuffer, input, n * sizeof (float));
    fftwf_execute (static_cast<fftwf_plan> (forwardPlan));

    for (size_t k = 0; k <= half; ++k)
    {
        // FFTW interleaves the parts: bin 3 sits in floats 6 and 7.
        real[k] = workBuffer[2 * k];
        imag[k] = workBuffer[2 * k + 1];
    }
    imag[0] = 0.0f;
    imag[half] = 0.0f;
}

void PfFFT::inverse (const float* real, const float* imag, float* output, bool scale)
{
    if (!isReady())
        return;

    const auto n = (size_t) size;
    const auto half = n / 2;
    // Filled anew for each call, because FFTW's complex-to-real transform may overwrite its input.
    for (size_t k = 0; k <= half; ++k)
    {
        workBuffer[2 * k] = real[k];
        workBuffer[2 * k + 1] = imag[k];
    }
    // The DC and Nyquist bins of a real signal are real; whatever the caller left there is not used.
    workBuffer[1] = 0.0f;
    workBuffer[2 * half + 1] = 0.0f;

    fftwf_execute (static_cast<fftwf_plan> (backwardPlan));

    // FFTW does not normalise, so a forward and inverse pair multiplies the signal by N.
    if (scale)
        juce::FloatVectorOperations::multiply (outputBuffer, 1.0f / (float) n, (int) n);

    std::memcpy (output, outputBuffer, n * sizeof (float));
}
} // namespace cmn
