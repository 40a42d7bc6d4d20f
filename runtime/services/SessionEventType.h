#pragma once

namespace orvane::dsp
{

// Kinds of operational events in the session log.
enum SessionEventType : int
{
    sessionStart = 0,
    sessionEnd = 1,
    host = 2,
    preset = 3,
    parameter = 4,
    dspAnomaly = 5,
    error = 6
};

} // namespace orvane::dsp
