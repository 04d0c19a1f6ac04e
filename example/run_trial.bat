@echo off
rem The model command of a trial: the optimiser starts it in its working
rem folder, one level below the project, once it has written the trial
rem vector into variables_in.txt there.  The connector writes the vector into
rem the parameter file; then the model runs.
rem
rem The connector ends with status 0 also where it stops with a message, so
rem its console is searched for its closing line.  This file ends with the
rem connector's status where that is not 0, with 1 where the closing line is
rem missing, and 0 after a trial whose parameter file was rewritten.
setlocal

rem The connector: its full path, or its name alone where its folder is on
rem the PATH.
set "connector=connector_dds_veldarin.exe"

rem Its console goes to connector_console.txt and is shown afterwards.
rem Input from NUL lets every pause go on at once: a trial never waits for
rem the keyboard.
"%connector%" <NUL >connector_console.txt 2>&1
set status=%errorlevel%
type connector_console.txt
if not "%status%"=="0" exit /b %status%
find " veldarin par file rewritten" connector_console.txt >NUL
if errorlevel 1 exit /b 1

rem The model's run on the rewritten parameter file goes here (started from
rem the project folder, ..), followed by whatever gives the optimiser the
rem trial's result.  A model run that fails should end this file with a
rem status other than 0 too.

exit /b 0
