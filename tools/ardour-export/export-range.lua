-- Loads a session on the Dummy backend at a chosen buffer size and exports a range of it as 32-bit float WAV at the
-- session's rate. Run by tools/ardour-export/measure-grid through ardour7-lua (ardour7-export always runs the Dummy
-- backend at its default buffer size); every setting comes from the environment.

local function setting (name)
	local value = os.getenv (name)
	assert (value and value ~= "", "missing " .. name)
	return value
end

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (AudioEngine:set_buffer_size (tonumber (setting ("ARDOUR_EXPORT_BUFFER"))) == 0, "buffer size refused")
local session = load_session (setting ("ARDOUR_EXPORT_SESSION_DIR"), setting ("ARDOUR_EXPORT_SESSION_NAME"))
assert (session, "no session")
print ("cycle " .. Session:get_block_size ())

local export = Session:simple_export ()
export:set_folder (setting ("ARDOUR_EXPORT_FOLDER"))
export:set_name (setting ("ARDOUR_EXPORT_NAME"))
export:set_range (tonumber (setting ("ARDOUR_EXPORT_START_SAMPLE")), tonumber (setting ("ARDOUR_EXPORT_END_SAMPLE")))
assert (export:set_preset (setting ("ARDOUR_EXPORT_PRESET")), "no export preset")
assert (export:run_export (), "the export failed")
print ("exported")
