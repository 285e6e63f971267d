@echo off
rem Runs every Vireska test program in this folder's "tests" folder, one after another, in a
rem temporary folder beside this file: started from a USB stick or a network share, the tests
rem create, measure and delete their files on that stick or share. Each program's result is
rem printed, with its whole output when it failed; the last line counts the test cases:
rem "N passed, M failed, K skipped".
setlocal EnableExtensions
set "here=%~dp0"
set "work=%here%work-%RANDOM%%RANDOM%"
mkdir "%work%"
if not exist "%work%\" (
    echo Cannot create "%work%".
    exit /b 2
)
set "outer_tmp=%TMP%"
set "outer_temp=%TEMP%"
set "TMP=%work%"
set "TEMP=%work%"

set /a passed=0, failed=0, skipped=0
pushd "%here%tests"
for %%p in (*.exe) do call :run "%%~fp" "%%~np"
popd
rem The tests remove what they make; only the logs and counts are this script's to delete. The
rem work folder then goes without /s: a recursive removal would walk into any link a failed test
rem left there and delete what it leads to. Anything left is shown, kept and counted a failure.
del /q "%work%\*.log" "%work%\*.summary" 2>nul
rd "%work%" 2>nul
rem cmd keeps its own scratch files in TMP; they must not land among what is listed.
set "TMP=%outer_tmp%"
set "TEMP=%outer_temp%"
if exist "%work%\" (
    echo FAIL: the tests left these in "%work%", which is kept:
    call :list "%work%" "  " deeper
    set /a failed+=1
)
echo %passed% passed, %failed% failed, %skipped% skipped
if %failed% gtr 0 exit /b 1
exit /b 0

rem :list FOLDER INDENT [deeper]: prints each entry of FOLDER with its attributes (d directory,
rem r read-only, a archive, h hidden, s system, l link or other reparse point), and with
rem "deeper" the entries of each folder among them that is no link, one level down.
:list
for /f "delims=" %%e in ('dir /b /a "%~1"') do call :entry "%~1\%%e" "%~2" "%~3"
exit /b 0

:entry
set "attributes=%~a1"
echo %~2%~a1 %~nx1
if not "%~3"=="deeper" exit /b 0
if not "%attributes:~0,1%"=="d" exit /b 0
if "%attributes:~8,1%"=="l" exit /b 0
call :list "%~1" "%~2    "
exit /b 0

rem :run PROGRAM NAME: runs one test program, which writes its counts to VIRESKA_TEST_SUMMARY.
:run
set "log=%work%\%~2.log"
set "VIRESKA_TEST_SUMMARY=%work%\%~2.summary"
set /a run_passed=0, run_failed=0, run_skipped=0
"%~1" > "%log%" 2>&1
set "status=%errorlevel%"
if exist "%VIRESKA_TEST_SUMMARY%" (
    for /f "usebackq tokens=1-3" %%a in ("%VIRESKA_TEST_SUMMARY%") do (
        set /a run_passed=%%a, run_failed=%%b, run_skipped=%%c
    )
)
rem A program that ended without its counts, or with a failure, counts one failure at least.
if not "%status%"=="0" if %run_failed%==0 set /a run_failed=1
set /a passed+=run_passed, failed+=run_failed, skipped+=run_skipped
if %run_failed%==0 (
    echo PASS %~2: %run_passed% passed, %run_skipped% skipped
) else (
    echo FAIL %~2: %run_failed% failed, exit status %status%
    type "%log%"
)
exit /b 0
