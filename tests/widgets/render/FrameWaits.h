#pragma once

#include "support/JuceTestEnvironment.h"
#include "widgets/render/RenderManager.h"

#include <functional>

namespace fmtest
{
/** Frames are drawn only when something asks for one: runs the message loop, asking the manager for a frame
    again and again, until the condition holds or the time runs out; returns the condition. */
inline bool pumpFramesUntil (cmn::RenderManager& manager, const std::function<bool()>& condition, int timeoutMs = 15000)
{
    return pumpUntil (
        [&]
        {
            if (condition())
                return true;
            manager.requestFrame();
            return false;
        },
        timeoutMs);
}

/** Asks for frames until `count` more have been drawn. */
inline bool waitForFrames (cmn::RenderManager& manager, int count)
{
    const auto target = manager.getFrameCount() + count;
    return pumpFramesUntil (manager, [&] { return manager.getFrameCount() >= target; });
}
} // namespace fmtest
