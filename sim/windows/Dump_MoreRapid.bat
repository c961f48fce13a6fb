@echo off
rem The stand-in for an array's Dump_MoreRapid.bat on the simulated maintenance PC under Wine.
rem It reads a line from standard input, as the batch file waits for a key, and copies the dump
rem hdcp.tgz beside it into the folder given as its one argument. The file dump_mode beside it
rem says what it does: ok, fail (exit status 1), none (writes nothing), later (ends at once and
rem leaves later.exe, which copies the dump 5 seconds later) or writer (copies the dump and leaves
rem writer.exe writing to the batch file's output for ever).
set /p answer=
set mode=ok
if exist "%~dp0dump_mode" set /p mode=<"%~dp0dump_mode"
if "%mode%"=="fail" exit /b 1
if "%mode%"=="none" exit /b 0
if "%mode%"=="later" start "" /b "%~dp0later.exe" 5 "%~dp0hdcp.tgz" "%~1\hdcp.tgz"
if "%mode%"=="later" exit /b 0
if "%mode%"=="writer" "%~dp0writer.exe"
rem No "||" here: Wine's cmd runs what follows it after a success too.
copy "%~dp0hdcp.tgz" "%~1\hdcp.tgz" > nul
if errorlevel 1 exit /b 1
exit /b 0
