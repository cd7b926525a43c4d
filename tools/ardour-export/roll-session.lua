-- Loads a session on a running JACK server, connects the track's first audio output and its MIDI output to a take
-- (jack-take) and rolls the transport, in loop mode if the session has a loop, until the take has ended. Run by
-- tools/ardour-export/roll-loop through ardour7-lua; every setting comes from the environment, and every wait is
-- bounded.

local function setting (name)
	local value = os.getenv (name)
	assert (value and value ~= "", "missing " .. name)
	return value
end

local function file_holds (path, text)
	local f = io.open (path, "r")
	if not f then
		return false
	end
	local content = f:read ("a")
	f:close ()
	return text == nil or string.find (content, text, 1, true) ~= nil
end

local function wait_for (path, text, seconds)
	for _ = 1, seconds * 10 do
		if file_holds (path, text) then
			return true
		end
		ARDOUR.LuaAPI.usleep (100000)
	end
	return false
end

local take = setting ("ROLL_TAKE")
local prefix = setting ("ROLL_TAKE_PREFIX")
local seconds = tonumber (setting ("ROLL_SECONDS"))
local loop = setting ("ROLL_LOOP") == "1"

AudioEngine:set_backend ("JACK", "ardour", "")
local session = load_session (setting ("ROLL_SESSION_DIR"), setting ("ROLL_SESSION_NAME"))
assert (session, "no session")
print ("rate " .. Session:nominal_sample_rate () .. ", cycle " .. Session:get_block_size ())
if loop then
	local range = Session:locations ():auto_loop_location ()
	assert (range, "the session has no loop")
	print ("loop " .. range:start ():samples () .. "-" .. range:_end ():samples ())
end

os.execute (string.format ("'%s' take %g '%s' > '%s.log' 2>&1 &", take, seconds, prefix, prefix))
assert (wait_for (prefix .. ".log", "ready", 10), "the take did not start")
for _, pair in ipairs ({ { "ardour:Drums/audio_out 1", "take:in" }, { "ardour:Drums/midi_out 1", "take:midi" } }) do
	assert (os.execute (string.format ("jack_connect '%s' '%s'", pair[1], pair[2])), "cannot connect " .. pair[1])
end
ARDOUR.LuaAPI.usleep (500000)

if loop then
	Session:request_play_loop (true, true)
end
-- Optionally the roll starts from a sample (ROLL_LOCATE), and after some seconds of rolling the transport jumps to
-- another (ROLL_JUMP="seconds@sample").
local locate = tonumber (os.getenv ("ROLL_LOCATE") or "")
if locate then
	Session:request_locate (locate, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (500000)
	print ("located at " .. Session:transport_sample ())
end
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
local jump_after, jump_to = string.match (os.getenv ("ROLL_JUMP") or "", "^([%d.]+)@(%d+)$")
if jump_after then
	ARDOUR.LuaAPI.usleep (math.floor (tonumber (jump_after) * 1000000))
	Session:request_locate (tonumber (jump_to), false, ARDOUR.LocateTransportDisposition.MustRoll,
		ARDOUR.TransportRequestSource.TRS_UI)
	print ("jumped to " .. jump_to)
end
-- The take ends after its frames or its own wall-time bound; this bound only guards against a take that vanished.
local ended = wait_for (prefix .. ".txt", nil, math.floor (seconds * 4 + 30))
print ("stopped at " .. Session:transport_sample ())
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)
assert (ended, "the take did not end")
print ("rolled")
