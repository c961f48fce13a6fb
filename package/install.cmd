@echo off
rem Installs zivo_watch from this unpacked package. Run it as administrator, from this folder:
rem   install.cmd [PROGRAM_FOLDER] [START_TIME]
rem PROGRAM_FOLDER defaults to C:\zivo_watch, START_TIME (the daily pass, HH:MM) to 02:00. Each step
rem says what it does and how it went; the first that fails stops the script. Each command's
rem failure is read with "if errorlevel 1", which every cmd.exe reads alike.
setlocal
set "PACKAGE=%~dp0"
set "FOLDER=%~1"
if "%FOLDER%"=="" set "FOLDER=C:\zivo_watch"
set "START=%~2"
if "%START%"=="" set "START=02:00"

echo [1/5] program folder %FOLDER%, changed by Administrators and SYSTEM only
if not exist "%FOLDER%\" (
  mkdir "%FOLDER%"
  if errorlevel 1 goto failed
)
icacls "%FOLDER%" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F >nul
if errorlevel 1 goto failed
echo       done
echo [2/5] the program, 7za.exe, the notices, README-windows.txt and the templates
for %%F in (zivo_watch.exe 7za.exe THIRD-PARTY-NOTICES.txt README-windows.txt uninstall.cmd) do (
  copy /Y "%PACKAGE%%%F" "%FOLDER%\" >nul
  if errorlevel 1 goto failed
)
if not exist "%FOLDER%\templates\" (
  mkdir "%FOLDER%\templates"
  if errorlevel 1 goto failed
)
copy /Y "%PACKAGE%templates\*.*" "%FOLDER%\templates\" >nul
if errorlevel 1 goto failed
echo       done
echo [3/5] the settings, from the templates where there are none yet (yours are kept)
for %%F in (watch_for_k.ini log_config_for_k.ini search_file_for_k.ini RM_command.txt config_changes_ignore_for_k.txt) do (
  if not exist "%FOLDER%\%%F" (
    copy "%PACKAGE%templates\%%F" "%FOLDER%\" >nul
    if errorlevel 1 goto failed
  )
)
echo       done
echo [4/5] the event source zivo_watch in the Application log
reg add HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\zivo_watch /v EventMessageFile /t REG_EXPAND_SZ /d "%FOLDER%\zivo_watch.exe" /f >nul
if errorlevel 1 goto failed
echo       done
echo [5/5] the scheduled task zivo_watch, daily at %START% as SYSTEM
schtasks /create /tn zivo_watch /sc daily /st %START% /ru SYSTEM /rl HIGHEST /tr "\"%FOLDER%\zivo_watch.exe\"" /f >nul
if errorlevel 1 goto failed
echo       done
echo Installed. Edit %FOLDER%\watch_for_k.ini and RM_command.txt, then test with: schtasks /run /tn zivo_watch
exit /b 0

:failed
echo       FAILED (error %errorlevel%): the steps after this one were not done.
exit /b 1
