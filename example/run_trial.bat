@echo off
rem The model command of a trial: the optimiser starts it in its working
rem folder, one level below the project, once it has written the trial
rem vector into variables_in.txt there.  The connector writes the vector into
rem the parameter file; then the model runs.
rem
rem The connector ends with status 0 also where it stops with a message, so
rem its console is searched for the line " veldarin par file rewritten",
rem which only a run that rewrote the parameter file writes.  This file ends
rem with the connector's status where that is not 0, with 1 where that line
rem is missing, and with 0 after a trial whose parameter file was rewritten.
setlocal

rem The connector: its full path, or its name alone where its folder is on
rem the PATH.
set "connector=connector_dds_veldarin.exe"

rem Its console goes to connector_console.txt and is shown afterwards.
rem Input from NUL lets every pause go on at once, so a trial never waits for
rem the keyboard (the one question that needs an answer ends the run, with
rem status 24).
"%connector%" <NUL >connector_console.txt 2>&1
set status=%errorlevel%
type connector_console.txt
if not "%status%"=="0" exit /b %status%
rem Windows's own find, not one of the same name from another toolset.
"%SystemRoot%\System32\find.exe" " veldarin par file rewritten" connector_console.txt >NUL
if errorlevel 1 exit /b 1

rem Here the model runs on the rewritten parameter file, followed by whatever
rem gives the optimiser the trial's result.  A step that fails should end
rem this file with a status other than 0 too.

exit /b 0
