-- midi.lua: Soravel's default MIDI script.
--
-- Soravel runs this script when it starts, unless you have a midi.lua of your own in
-- one of the scripts folders:
--
--     ~/.local/share/Brannoch/Soravel/Scripts/       (yours; $XDG_DATA_HOME if set)
--     /usr/local/share/Brannoch/Soravel/Scripts/     (for every user of the computer)
--
-- Every other .lua file in those folders runs after it, so the easiest way to start is
-- to copy this file there (as midi.lua, which then replaces it) and remove the "--" in
-- front of the examples you want. docs/scripting.md describes every function.
--
-- As shipped, this script does nothing at all. Hosts send some controllers on their own
-- (modulation wheel 1, volume 7, pan 10, expression 11, sustain 64, and the channel-mode
-- messages 120 to 127 when the transport stops), and a default that reacted to them
-- would change the sound behind your back. So every example below is commented out, and
-- those that use a controller pick one that the MIDI standard leaves undefined (85 to 90
-- and 102 to 119).
--
-- Parameters are named as the host shows them:
--   "Mix", "Dry Mix", "Size", "Delay Time", "Spread", "Feedback", "Feedback Path",
--   "Colour", "LFO 1 Speed", "LFO 1 Depth", "LFO 1 Spread", "LFO 2 Speed",
--   "LFO 2 Depth", "LFO 2 Spread", "Ducking", "Env->LFO 1 Speed", "Env->LFO 1 Depth",
--   "Env->LFO 1 Spread", "OSC Port Offset"
-- Values are in the parameter's own units ("Mix" 0 to 100, "LFO 1 Speed" 0.05 to 20 Hz),
-- so a 0..127 controller value is scaled onto the range first.

-- Maps a 0..127 value onto a parameter's range.
local function scaled(parameter, value)
    local low, high = getParameterMinMax(parameter)
    return low + (high - low) * value / 127
end

-- Example 1: controller 102 (undefined) sets "Mix" on every channel.
--
-- requestCC(102, function(channel, controller, value)
--     setParameter("Mix", scaled("Mix", value))
-- end)

-- Example 2: controllers 103 and 104 (undefined) set the two LFO speeds, but only
-- on MIDI channel 16.
--
-- requestCC(103, function(channel, controller, value)
--     if channel == 16 then setParameter("LFO 1 Speed", scaled("LFO 1 Speed", value)) end
-- end)
-- requestCC(104, function(channel, controller, value)
--     if channel == 16 then setParameter("LFO 2 Speed", scaled("LFO 2 Speed", value)) end
-- end)

-- Example 3: notes choose the delay size. C3 (note 48) and the five notes above it
-- select "Tiny" to "Huge"; other notes are passed over.
--
-- requestAllNoteOn(function(channel, note, velocity)
--     local size = note - 48
--     if size >= 0 and size <= 5 then setParameter("Size", size) end
-- end)

-- Example 4: while note 60 is held, the feedback follows its velocity; releasing the
-- note sets it back to what it was.
--
-- local savedFeedback
-- requestNoteOn(60, function(channel, note, velocity)
--     savedFeedback = savedFeedback or getParameter("Feedback")
--     setParameter("Feedback", scaled("Feedback", velocity))
-- end)
-- requestNoteOff(60, function(channel, note, velocity)
--     if savedFeedback then setParameter("Feedback", savedFeedback) end
--     savedFeedback = nil
-- end)

-- Example 5: a 14-bit NRPN (number 1, sent with controllers 99, 98, 6 and 38) sets
-- "Delay Time" with fine resolution.
--
-- requestNRPN(1, function(channel, number, value)
--     setParameter("Delay Time", scaled("Delay Time", value / 16383 * 127))
-- end)

-- Example 6: a slow sweep of "LFO 2 Depth" driven by a timer, started and stopped by
-- program changes 1 and 0.
--
-- local sweep
-- requestAllProgramChange(function(channel, program)
--     if program == 1 and not sweep then
--         local start = time()
--         sweep = requestPeriodicCallback(0.05, function()
--             setParameter("LFO 2 Depth", 0.5 + 0.5 * math.sin(time() - start))
--         end)
--     elseif program == 0 and sweep then
--         cancelTimer(sweep)
--         sweep = nil
--     end
-- end)
