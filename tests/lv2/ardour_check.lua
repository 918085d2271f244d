-- The LV2 bundle in Ardour, headless: Ardour's Lua session tool with the "None (Dummy)" backend
-- creates a session in a scratch folder, adds a stereo track and inserts the plug-in by URI, then
-- reads the controls on insertion, after a save and reload, and after choosing a preset; and the
-- A/B comparison the plug-in saves through the state extension, kept across a reload.
-- Usage: LV2_PATH=... ardour7-lua ardour_check.lua PLUGIN_URI; prints "ALL CHECKS PASSED".
local uri = arg and arg[1] or "https://quorvane.example/plugins/ostrel-mark-ii"
local dir = os.tmpname()
os.remove(dir)
local failures = 0
local function check(cond, what) if not cond then failures = failures + 1; print("FAIL: " .. what) else print("ok: " .. what) end end
local symbols = {"power","peak_rec","gain","mode","vu_level","ext_sidechain","emphasis","cell_select","makeup","mix"}
local defaults = {1, 0, 25, 0, 1, 0, 0.8, 0, 0, 100}

local function values(pi)
  local v = {}
  for j = 0, 9 do v[j + 1] = ARDOUR.LuaAPI.get_plugin_insert_param(pi, j, true) end
  return v
end
local function near(a, b) return math.abs(a - b) < 1e-3 end
local function same(v, expected, what)
  for j = 1, 10 do check(near(v[j], expected[j]), string.format("%s: %s = %g (expected %g)", what, symbols[j], v[j], expected[j])) end
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Wave")
assert(create_session(dir, "ostrel", 48000), "session")
local tr = Session:new_audio_track(2, 2, nil, 1, "Track", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
local p = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
check(not p:isnil(), "plugin found by URI")
check(tr:add_processor_by_index(p, 0, nil, true) == 0, "inserted")
local pi = p:to_insert()
local plug = pi:plugin(0)
same(values(pi), defaults, "on insertion")

-- Port 16, the meter, is an output: Ardour makes no automation control of it.
local auto = pi:to_automatable()
check(auto:automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 16), false):isnil(), "Gain Reduction is not automatable")
check(not auto:automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 7), false):isnil(), "Peak Rec is automatable")
for k = 0, 3 do
  local d = plug:describe_io_port(ARDOUR.DataType("audio"), true, k)
  check(d.is_sidechain == (k >= 2), string.format("audio input %d (%s) side-chain: %s", k, d.name, tostring(d.is_sidechain)))
end

local saved = {1, 62.5, 40, 1, 2, 0, 0.5, 2, -8.3, 75}
for j = 0, 9 do ARDOUR.LuaAPI.set_plugin_insert_param(pi, j, saved[j + 1]) end
same(values(pi), saved, "after setting")
Session:save_state("", false, false, false, false, false)
-- Beside the ports Ardour keeps what the plug-in saves through the state extension: the A/B
-- comparison, a fresh instance's being slot A with the defaults as the other setting.
local function newest_state()
  return io.popen("ls -d '" .. dir .. "'/plugins/*/state*/state.ttl 2>/dev/null | sort -V | tail -n 1"):read("*l")
end
local function read_file(path)
  local f = io.open(path); local text = f:read("*a"); f:close(); return text
end
local found = newest_state()
local text = found and read_file(found) or ""
check(text:find("ostrel%-mark%-ii#activeSlot> \"0\"") ~= nil, "slot A saved with the session (" .. tostring(found) .. ")")
check(text:find("ostrel%-mark%-ii#inactiveSetting>") ~= nil and text:find("\"0%.25\"") ~= nil, "the other setting saved")
close_session()

-- The session as another user's machine may hold it: slot B, the other setting's Gain at 0.75.
if found then
  local f = io.open(found, "w")
  f:write((text:gsub("#activeSlot> \"0\"", "#activeSlot> \"1\""):gsub("\"0%.25\"", "\"0.75\"")))
  f:close()
end
assert(load_session(dir, "ostrel"), "reload")
local reloaded = Session:route_by_name("Track"):nth_plugin(0):to_insert()
same(values(reloaded), saved, "after reload")
-- Saved again, the plug-in gives back what it was given (Ardour writes a new state only if it differs).
Session:save_state("", false, false, false, false, false)
local again = read_file(newest_state() or found)
check(again:find("#activeSlot> \"1\"") ~= nil and again:find("\"0%.75\"") ~= nil, "the reloaded comparison kept")

local preset = reloaded:plugin(0):preset_by_label("Hefty 808")
check(preset ~= nil, "preset Hefty 808 listed")
check(reloaded:plugin(0):load_preset(preset), "preset loaded")
same(values(reloaded), {1, 9.8633, 57.9687, 1, 1, 0, 0.331623, 0, -8.30165, 39.8224}, "after preset")
close_session()
os.execute("rm -rf '" .. dir .. "'")
print(failures == 0 and "ALL CHECKS PASSED" or (failures .. " CHECKS FAILED"))
