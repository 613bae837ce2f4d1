-- Run by Ardour's headless Lua session tool for tests/ardour/ArdourHostTest.cpp: a new
-- session on the dummy audio backend, one stereo track whose input is the backend's test
-- generator, the VST module under test as its first processor, and the track's peak meter
-- read after each set of parameter values.
--
-- Environment:
--   RESULTS      file this script writes, one line per step
--   SESSION_DIR  a folder that does not exist yet
--   PLUGIN_ID    the unique ID Ardour's scanner recorded (decimal)
--   DEVICE       the dummy backend's generator, e.g. "DC -6dBFS (+.5)"
--   PHASES       "index=value index=value;index=value;…": normalised parameter values,
--                one phase per group
--   SETTLE_US    microseconds to let each phase settle before the meter is reset
--   MEASURE_US   microseconds the meter then measures

local results = assert(io.open(os.getenv("RESULTS"), "w"))
local function report(...)
  results:write(table.concat({...}, " "), "\n")
  results:flush()
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
assert(backend:set_device_name(os.getenv("DEVICE")) == 0, "no such dummy device")
assert(create_session(os.getenv("SESSION_DIR"), "validation", 48000), "no session")
report("session", Session:nominal_sample_rate())

local info = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == ARDOUR.PluginType.LXVST and p.unique_id == os.getenv("PLUGIN_ID") then info = p end
end
assert(info, "the scanned module is not among Ardour's plug-ins")

local track = Session:new_audio_track(2, 2, nil, 1, "Validation", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true, false):front()
local processor = ARDOUR.LuaAPI.new_plugin(Session, info.unique_id, ARDOUR.PluginType.LXVST, "")
assert(not processor:isnil(), "Ardour could not instantiate the module")
assert(track:add_processor_by_index(processor, 0, nil, true) == 0, "the track refused the module")
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
report("instantiated", processor:display_name())

local meter = track:peak_meter()
local phase = 0
for values in string.gmatch(os.getenv("PHASES"), "[^;]+") do
  for index, value in string.gmatch(values, "(%d+)=([%d.]+)") do
    ARDOUR.LuaAPI.set_processor_param(processor, tonumber(index), tonumber(value))
  end
  ARDOUR.LuaAPI.usleep(tonumber(os.getenv("SETTLE_US")))
  meter:reset_max()
  ARDOUR.LuaAPI.usleep(tonumber(os.getenv("MEASURE_US")))
  report("phase", phase, meter:meter_level(0, ARDOUR.MeterType.MeterMaxPeak),
         meter:meter_level(1, ARDOUR.MeterType.MeterMaxPeak))
  phase = phase + 1
end

close_session()
report("closed")
results:close()
