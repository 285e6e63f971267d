@echo off
rem Runs Vireska's Windows benchmarks from this folder's "benchmarks" folder, in a temporary
rem folder beside this file, so that they time the drive they were started from: measuring (the
rem windows walk against the portable one) and emptying (the windows emptier against
rem std::filesystem::remove_all and rd /s /q, each on an identical copy). Each program's output
rem is printed as it ends; the last lines repeat the ratios, below 1 where Vireska is faster.
rem   run-benchmarks.cmd [N]   with N, a tree with N times fewer files (the full one by default)
setlocal EnableExtensions
set "here=%~dp0"
set "scale=%~1"
if "%scale%"=="" set "scale=1"
set "work=%here%bench-%RANDOM%%RANDOM%"
mkdir "%work%"
if not exist "%work%\" (
    echo Cannot create "%work%".
    exit /b 2
)
set "TMP=%work%"
set "TEMP=%work%"

set "ratios=%here%ratios-%RANDOM%%RANDOM%.txt"
type nul > "%ratios%"
set /a failed=0
call :run windows_measure_bench
call :run windows_empty_bench
rem Each benchmark removes its own trees; the logs go here, and the folder without /s, so that
rem nothing is ever removed through a link. Anything left is shown and kept.
del /q "%work%\*.log" 2>nul
rd "%work%" 2>nul
if exist "%work%\" (
    echo The benchmarks left these in "%work%", which is kept:
    dir /b /a "%work%"
    set /a failed+=1
)
echo Ratios (scale 1/%scale%):
type "%ratios%"
del "%ratios%"
if %failed% gtr 0 (
    echo %failed% benchmark^(s^) failed
    exit /b 1
)
exit /b 0

rem :run NAME: runs one benchmark program and keeps its ratio lines.
:run
set "log=%work%\%~1.log"
echo == %~1
"%here%benchmarks\%~1.exe" %scale% > "%log%" 2>&1
set "status=%errorlevel%"
type "%log%"
if not "%status%"=="0" (
    echo FAIL %~1: exit status %status%
    set /a failed+=1
    exit /b 0
)
findstr /c:"ratio" "%log%" >> "%ratios%"
exit /b 0
