-- Loads factory sounds of the VST3 into a headless Ardour session as Ardour's preset menu does,
-- waits, and saves the session after each load; the calling script reads whether Ardour took the
-- load for a program load or for edits of it. The session folder comes in HANDPAN_ARDOUR_SESSION.

local folder = os.getenv ("HANDPAN_ARDOUR_SESSION")
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (folder, "programs", 48000)
assert (s, "no session")

local tracks = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
  ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, ARDOUR.PluginInfo (), nil, nil, 1, "pan",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
-- Reading the plug-in list loads the scanner's cache.
local listed = false
for info in ARDOUR.LuaAPI.list_plugins ():iter () do
  listed = listed or info.name == "Kelvo Handpan"
end
assert (listed, "Ardour does not list the VST3")
local processor = ARDOUR.LuaAPI.new_plugin (s, "Kelvo Handpan", ARDOUR.PluginType.VST3, "")
assert (not processor:isnil (), "Ardour does not find the VST3")
tracks:front ():add_processor_by_index (processor, 0, nil, true)
local plugin = processor:to_insert ():plugin (0)
-- As a user would, load programs a moment after inserting the plug-in.
for _ = 1, 10 do ARDOUR.LuaAPI.usleep (50000) end

for _, sound in ipairs ({ "Moonlit hall", "Electric orbit" }) do
  local preset = plugin:preset_by_label (sound)
  assert (preset, "no program " .. sound)
  assert (plugin:load_preset (preset), "Ardour could not load " .. sound)
  for _ = 1, 10 do ARDOUR.LuaAPI.usleep (50000) end
  s:save_state (sound, false, false, false, false, false)
  print ("loaded", sound)
end
