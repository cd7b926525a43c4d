-- Builds an Ardour session on the Dummy backend with two MIDI tracks, each holding the plug-in, for the checks of
-- the editor inside Ardour's own window (tools/ardour-gui/check-editor). Settings come from the environment.

local function setting (name)
	local value = os.getenv (name)
	assert (value and value ~= "", "missing " .. name)
	return value
end

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (setting ("ARDOUR_GUI_SESSION_DIR"), setting ("ARDOUR_GUI_SESSION_NAME"), 48000)
assert (session, "no session")

local info = ARDOUR.LuaAPI.new_plugin_info (setting ("ARDOUR_GUI_PLUGIN"), ARDOUR.PluginType.VST3)
assert (not info:isnil (), "plug-in not found")

local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
local tracks = session:new_midi_track (midi, stereo, true, info, nil, nil, 2, "Drums",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert (tracks:size () == 2, "not two tracks")
local master = session:master_out ()
for track in tracks:iter () do
	assert (not track:nth_plugin (0):isnil (), "a track holds no plug-in")
	for i = 0, track:output ():n_ports ():n_audio () - 1 do
		track:output ():audio (i):connect (master:input ():audio (i):name ())
	end
end

local map = Temporal.TempoMap.fetch_writable ()
map:set_tempo (Temporal.Tempo (100, 100, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (map)
session:save_state ("", false, false, false, false, false)
print ("session built")
