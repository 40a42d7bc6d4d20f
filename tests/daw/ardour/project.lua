-- One phase of one project scenario, run by ardour7-lua in a process of its own (a reopened
-- project is opened by a new Ardour, as a user reopens it):
--
--   ardour7-lua project.lua <scenario> <phase> <project folder> <tarn-ardour-project> <scripts folder>
--
-- Phases: "create" makes the project and saves it as first.ardour beside it, with the values
-- and the program a reopened project must show (expected.values, expected.program); "reopen"
-- opens it, checks the values and the program Ardour shows, and saves it again as
-- reopen-<n>.ardour.

local scenario, phase, dir, tool, scripts = arg[1], arg[2], arg[3], arg[4], arg[5]
local tarn = dofile (scripts .. "/tarn.lua")
local name = "project"
local expectedFile = dir .. "/../expected.values"
local expectedProgramFile = dir .. "/../expected.program"

-- Long enough for anything the plug-in reports later (its message thread, the host's
-- read-back) to have happened; a lost edit shows after this.
local function settle () sleep (1.5) end

local function count_reopenings ()
	local n = 1
	while io.open (string.format ("%s/../reopen-%d.ardour", dir, n)) do n = n + 1 end
	return n
end

local create = {}

-- A program chosen from the host's list, then edits through the host, the first right after
-- the program, the others in a burst and one by one.
create["host-program-edits"] = function ()
	local t = tarn.create (dir, name)
	settle ()
	tarn.choose_program (t, 1)
	tarn.set (t, "Body", 0.77)
	settle ()
	local expected = tarn.program_values (1)
	expected["Body"] = 0.77
	tarn.expect_values (t, expected, "the first edit after the program")

	tarn.set (t, "Output Trim", 0.3)
	tarn.set (t, "Low Cut", 0.4)
	tarn.set (t, "Flavour", 0.5)
	settle ()
	expected["Output Trim"], expected["Low Cut"], expected["Flavour"] = 0.3, 0.4, 0.5
	tarn.expect_values (t, expected, "a burst of edits")

	tarn.set (t, "Tarn", 0.9)
	sleep (0.2)
	tarn.set (t, "Flavour Amount", 0.6)
	sleep (0.05)
	tarn.set (t, "Body", 0.35)
	settle ()
	expected["Tarn"], expected["Flavour Amount"], expected["Body"] = 0.9, 0.6, 0.35
	tarn.expect_values (t, expected, "edits one by one")

	tarn.save (dir, name, dir .. "/../first.ardour")
	local state = tarn.describe (tool, dir .. "/../first.ardour")
	tarn.expect_state (state, "", -1, 1, "the saved state")
	tarn.check (math.abs (tonumber (state["param.body"]) - 0.35) < 0.006, "the processor lost the last Body edit")
	tarn.check (math.abs (tonumber (state["param.tarn"]) - 0.9) < 0.0011, "the processor lost the Tarn edit")
	tarn.write_values (expectedFile, tarn.values (t))
	tarn.write_program (expectedProgramFile, 1)
end

-- A program chosen from the host's list and left as it is.
create["unedited-program"] = function ()
	local t = tarn.create (dir, name)
	settle ()
	tarn.choose_program (t, 3)
	settle ()
	tarn.expect_values (t, tarn.program_values (3), "the chosen program")
	tarn.save (dir, name, dir .. "/../first.ardour")
	tarn.expect_state (tarn.describe (tool, dir .. "/../first.ardour"), tarn.programNames[3], 3, 3, "the saved state")
	tarn.write_values (expectedFile, tarn.values (t))
	tarn.write_program (expectedProgramFile, 3)
end

-- Every program from the host's list loads, the first among them, also while the preset is
-- edited; only the program the edits came from leaves the edits alone.
create["choose-programs"] = function ()
	local t = tarn.create (dir, name)
	settle ()
	local function expect_program (program, context)
		settle ()
		tarn.expect_values (t, tarn.program_values (program), context)
		tarn.save (dir, name, dir .. "/../check.ardour")
		tarn.expect_state (tarn.describe (tool, dir .. "/../check.ardour"), tarn.programNames[program], program,
		                   program, context)
	end

	for _, program in ipairs ({ 2, 0, 4, 1, 3 }) do
		tarn.choose_program (t, program)
		expect_program (program, "program " .. program)
	end

	tarn.set (t, "Body", 0.5)
	tarn.set (t, "Body Frequency", 0.8)
	settle ()
	tarn.choose_program (t, 0)
	expect_program (0, "the first program while program 3 is edited")

	tarn.set (t, "Tarn", 0.3)
	settle ()
	tarn.choose_program (t, 4)
	expect_program (4, "program 4 while program 0 is edited")

	tarn.set (t, "Body", 0.6)
	settle ()
	tarn.choose_program (t, 4)
	settle ()
	local edited = tarn.program_values (4)
	edited["Body"] = 0.6
	tarn.expect_values (t, edited, "the program the edits came from, chosen again")

	tarn.save (dir, name, dir .. "/../first.ardour")
	tarn.expect_state (tarn.describe (tool, dir .. "/../first.ardour"), "", -1, 4, "the saved state")
	tarn.write_values (expectedFile, tarn.values (t))
	tarn.write_program (expectedProgramFile, 4)
end

if phase == "create" then
	assert (create[scenario], "no scenario " .. tostring (scenario))
	create[scenario] ()
	tarn.finish (scenario .. " create")
elseif phase == "reopen" then
	local n = count_reopenings ()
	local t = tarn.open (dir, name)
	settle ()
	tarn.expect_values (t, tarn.read_values (expectedFile), "reopening " .. n)
	tarn.expect_shown_program (t, tarn.read_program (expectedProgramFile), "reopening " .. n)
	tarn.save (dir, name, string.format ("%s/../reopen-%d.ardour", dir, n))
	tarn.finish (scenario .. " reopen " .. n)
else
	error ("no phase " .. tostring (phase))
end
