-- Helpers for the project scripts, loaded with dofile: Ardour's dummy engine, the project with
-- one track holding Tarn, its parameters by name, the host's program list, and the checks.
--
-- Values are what Ardour shows: a VST3 parameter's normalised value, 0 to 1.

local tarn = {}

tarn.track = "Tarn track"

-- The factory programs' "tarn" values, in program order (normalised equals natural here).
tarn.programTarn = { [0] = 0.5, [1] = 0.82, [2] = 0.64, [3] = 0.22, [4] = 1.0 }
tarn.programNames = { [0] = "Neutral Reference", [1] = "Open Highs", [2] = "Subtle Focus",
                      [3] = "Inverse Field", [4] = "Full Contour" }

-- What every program sets besides "tarn": the parameters' defaults (Body Frequency 180 Hz) and
-- a neutral trim.
tarn.programDefaults = { ["Output Trim"] = 0.5, ["Body"] = 0.0, ["Body Frequency"] = 0.5415128,
                         ["Body Damping"] = 0.2222222, ["Flavour"] = 0.0, ["Flavour Amount"] = 0.0,
                         ["Low Cut"] = 0.0 }

tarn.names = { "Tarn", "Output Trim", "Body", "Body Frequency", "Body Damping", "Flavour",
               "Flavour Amount", "Low Cut" }

local failures = 0

function tarn.fail (message)
	failures = failures + 1
	print ("FAIL: " .. message)
end

function tarn.check (condition, message)
	if not condition then tarn.fail (message) end
end

local function start_engine ()
	assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy audio backend")
end

local function index_parameters (proc)
	local plugin = proc:to_insert ():plugin (0)
	local indices = {}
	for i = 0, plugin:parameter_count () - 1 do
		local _, t = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
		indices[t[2].label] = i
	end
	for _, name in ipairs (tarn.names) do
		assert (indices[name], "Ardour does not list the parameter " .. name)
	end
	return { proc = proc, plugin = plugin, indices = indices }
end

function tarn.create (dir, name)
	start_engine ()
	assert (create_session (dir, name, 48000), "cannot create the project " .. dir)
	local tracks = Session:new_audio_track (2, 2, nil, 1, tarn.track, ARDOUR.PresentationInfo.max_order,
	                                        ARDOUR.TrackMode.Normal, true)
	local proc = ARDOUR.LuaAPI.new_plugin (Session, "Tarn", ARDOUR.PluginType.VST3, "")
	assert (not proc:isnil (), "Ardour does not know Tarn (is the bundle scanned?)")
	assert (tracks:front ():add_processor_by_index (proc, 0, nil, true) == 0, "cannot add Tarn to the track")
	return index_parameters (proc)
end

function tarn.open (dir, name)
	start_engine ()
	assert (load_session (dir, name), "cannot open the project " .. dir)
	local route = Session:route_by_name (tarn.track)
	assert (not route:isnil (), "the project has no track " .. tarn.track)
	local proc = route:nth_plugin (0)
	assert (not proc:isnil (), "the track holds no plug-in")
	return index_parameters (proc)
end

function tarn.get (t, name)
	return ARDOUR.LuaAPI.get_processor_param (t.proc, t.indices[name], true)
end

function tarn.set (t, name, value)
	assert (ARDOUR.LuaAPI.set_processor_param (t.proc, t.indices[name], value), "cannot set " .. name)
end

function tarn.values (t)
	local values = {}
	for _, name in ipairs (tarn.names) do values[name] = tarn.get (t, name) end
	return values
end

local function program_uri (t, program)
	return string.format ("VST3-P:%s:%04d", t.plugin:unique_id (), program)
end

-- A program from the host's list, as Ardour's preset menu loads it.
function tarn.choose_program (t, program)
	local uri = program_uri (t, program)
	local preset = t.plugin:preset_by_uri (uri)
	assert (preset, "Ardour lists no program " .. uri)
	assert (t.plugin:load_preset (preset), "Ardour could not load " .. uri)
end

-- Every value within a step of the expected one (the plug-in snaps values to its steps).
function tarn.expect_values (t, expected, context)
	for _, name in ipairs (tarn.names) do
		local value = tarn.get (t, name)
		if expected[name] and math.abs (value - expected[name]) > 0.005 then
			tarn.fail (string.format ("%s: %s is %.4f, expected %.4f", context, name, value, expected[name]))
		end
	end
end

function tarn.program_values (program)
	local values = { ["Tarn"] = tarn.programTarn[program] }
	for name, value in pairs (tarn.programDefaults) do values[name] = value end
	return values
end

function tarn.save (dir, name, copy)
	Session:save_state ("", false, false, false, false, false)
	if copy then
		assert (os.execute (string.format ("cp '%s/%s.ardour' '%s'", dir, name, copy)), "cannot copy the project file")
	end
end

-- What the plug-in's own state holds, from the saved project file (tarn-ardour-project).
function tarn.describe (tool, file)
	local pipe = assert (io.popen (string.format ("'%s' describe '%s'", tool, file)))
	local state = {}
	for line in pipe:lines () do
		local key, value = line:match ("^([^=]+)=(.*)$")
		if key then state[key] = value end
	end
	pipe:close ()
	return state
end

function tarn.expect_state (state, presetName, presetIndex, programIndex, context)
	tarn.check (state.presetName == presetName,
	            string.format ("%s: preset name '%s', expected '%s'", context, tostring (state.presetName), presetName))
	tarn.check (tonumber (state.presetIndex) == presetIndex,
	            string.format ("%s: preset index %s, expected %d", context, tostring (state.presetIndex), presetIndex))
	if programIndex then
		tarn.check (tonumber (state.programIndex) == programIndex,
		            string.format ("%s: program index %s, expected %d", context, tostring (state.programIndex), programIndex))
	end
end

-- The program Ardour shows for the plug-in (its preset menu's current entry).
function tarn.expect_shown_program (t, program, context)
	local shown = t.plugin:last_preset ()
	tarn.check (shown.valid and shown.uri == program_uri (t, program) and shown.label == tarn.programNames[program],
	            string.format ("%s: Ardour shows the program '%s' (%s), expected '%s' (%s)", context,
	                           tostring (shown.label), tostring (shown.uri), tarn.programNames[program],
	                           program_uri (t, program)))
end

-- The program a later phase must find, its index alone on one line.
function tarn.write_program (file, program)
	local out = assert (io.open (file, "w"))
	out:write (string.format ("%d\n", program))
	out:close ()
end

function tarn.read_program (file)
	local input = assert (io.open (file, "r"), "no " .. file)
	local program = tonumber (input:read ("l"))
	input:close ()
	assert (program and tarn.programNames[program], "no program in " .. file)
	return program
end

-- The values a later phase must find, one "name=value" line each.
function tarn.write_values (file, values)
	local out = assert (io.open (file, "w"))
	for _, name in ipairs (tarn.names) do out:write (string.format ("%s=%.9f\n", name, values[name])) end
	out:close ()
end

function tarn.read_values (file)
	local values = {}
	for line in io.lines (file) do
		local name, value = line:match ("^([^=]+)=(.*)$")
		values[name] = tonumber (value)
	end
	return values
end

-- Ends the phase: the driver looks for this line, and for no line starting with FAIL.
function tarn.finish (phase)
	close_session ()
	if failures == 0 then
		print ("PASS " .. phase)
	else
		print (string.format ("%d check(s) failed in %s", failures, phase))
	end
end

return tarn
