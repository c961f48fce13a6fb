@echo off
rem Removes zivo_watch's event source and its scheduled task. Run it as administrator. The program
rem folder, its settings, logs, rawdata and release are left as they are: delete them yourself.
rem Each step says how it went; the first that fails stops the script.
setlocal

echo [1/2] the event source zivo_watch
reg query HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\zivo_watch >nul 2>&1
if errorlevel 1 (
  echo       none
) else (
  reg delete HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\zivo_watch /f >nul
  if errorlevel 1 goto failed
  echo       removed
)
echo [2/2] the scheduled task zivo_watch
schtasks /query /tn zivo_watch >nul 2>&1
if errorlevel 1 (
  echo       none
) else (
  schtasks /delete /tn zivo_watch /f >nul
  if errorlevel 1 goto failed
  echo       removed
)
echo Uninstalled. The program folder is left as it was.
exit /b 0

:failed
echo       FAILED (error %errorlevel%): the steps after this one were not done.
exit /b 1
