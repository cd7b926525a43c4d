-- Builds an Ardour session on the Dummy backend: one MIDI track (or more) holding one instrument plug-in (or none), a
-- constant tempo and a range that the export script turns into the session range. Run by
-- tools/ardour-export/run-exports and measure-grid through ardour7-lua; every setting comes from the environment.

local function setting (name)
	local value = os.getenv (name)
	assert (value and value ~= "", "missing " .. name)
	return value
end

local folder = setting ("ARDOUR_EXPORT_SESSION_DIR")
local name = setting ("ARDOUR_EXPORT_SESSION_NAME")
local rate = tonumber (setting ("ARDOUR_EXPORT_RATE"))
local bpm = tonumber (setting ("ARDOUR_EXPORT_BPM"))
local first = tonumber (setting ("ARDOUR_EXPORT_START_SAMPLE"))
local last = tonumber (setting ("ARDOUR_EXPORT_END_SAMPLE"))
local kinds = { VST3 = ARDOUR.PluginType.VST3, LV2 = ARDOUR.PluginType.LV2, none = false }
local kind = kinds[setting ("ARDOUR_EXPORT_PLUGIN_TYPE")]
assert (kind ~= nil, "plug-in type must be VST3, LV2 or none")

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (folder, name, rate)
assert (session, "no session")

-- Without a plug-in the track stays empty: the master bus exports silence through the same export graph.
local info = ARDOUR.PluginInfo ()
if kind then
	local plugin = setting ("ARDOUR_EXPORT_PLUGIN")
	info = ARDOUR.LuaAPI.new_plugin_info (plugin, kind)
	assert (not info:isnil (), "plug-in not found: " .. plugin)
end

local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
-- One track unless ARDOUR_EXPORT_TRACKS asks for more (tools/ardour-gui/check-editor uses two).
local count = tonumber (os.getenv ("ARDOUR_EXPORT_TRACKS") or "1")
local tracks = session:new_midi_track (midi, stereo, true, info, nil, nil, count, "Drums",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert (tracks:size () == count, "not as many tracks as asked for")
-- Ardour connects a new track to the master bus from a thread of its own: on a loaded machine the session was
-- sometimes saved before that, and every export of it came out silent. The outputs are connected here.
local master = session:master_out ()
for track in tracks:iter () do
	assert (not kind or not track:nth_plugin (0):isnil (), "the track holds no plug-in")
	for i = 0, track:output ():n_ports ():n_audio () - 1 do
		local out = track:output ():audio (i)
		out:connect (master:input ():audio (i):name ())
		assert (out:connected (), "the track's output is not connected to the master bus")
	end
end

local map = Temporal.TempoMap.fetch_writable ()
map:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
-- Optionally a second tempo from a sample on (ARDOUR_EXPORT_TEMPO_CHANGE="140@230400").
local change = os.getenv ("ARDOUR_EXPORT_TEMPO_CHANGE")
if change and change ~= "" then
	local newBpm, at = string.match (change, "^([%d.]+)@(%d+)$")
	assert (newBpm, "tempo change must read BPM@SAMPLE")
	map:set_tempo (Temporal.Tempo (tonumber (newBpm), tonumber (newBpm), 4), Temporal.timepos_t (tonumber (at)))
end
Temporal.TempoMap.update (map)

-- Lua cannot make a session range; the runner renames this range into it.
session:locations ():add_range (Temporal.timepos_t (first), Temporal.timepos_t (last))
session:save_state ("", false, false, false, false, false)
print ("session built")
