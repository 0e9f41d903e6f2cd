@echo off
rem Runs the tests of this folder one after another as ctest runs them in the build tree, each
rem test with its program, arguments and environment from tests.txt, from a work folder that it
rem makes under %TEMP%, where the tests' own folders go too. Writes summary.txt there: how many
rem passed, were skipped and failed, their names, and the output of each failure. Exit code 0
rem when none failed, 1 when one did, 2 when it could not start.
rem   run-tests.cmd [TEXT...]   only the tests whose names hold one of the TEXTs (plain text,
rem                             any case), e.g. run-tests.cmd tool.ToolPrepare c_host
setlocal EnableExtensions EnableDelayedExpansion
set "root=%~dp0"
set "root=%root:~0,-1%"
if not exist "%root%\tests.txt" (
  echo run-tests.cmd: no tests.txt beside it in !root!
  exit /b 2
)
:pick
set "work=%TEMP%\tierstamp-tests-%RANDOM%%RANDOM%"
if exist "%work%" goto pick
mkdir "%work%\output"
if not exist "%work%\output" exit /b 2
cd /d "%work%"
set "filters=%*"
set /a ran=0, passed=0, skipped=0, failed=0
type nul > "%work%\passed.txt"
type nul > "%work%\skipped.txt"
type nul > "%work%\failed.txt"
type nul > "%work%\failures.txt"
echo Work folder: %work%
for /f "usebackq tokens=1-4 delims=|" %%a in ("%root%\tests.txt") do (
  set "name=%%a"
  set "variables=%%b"
  set "program=%%c"
  set "arguments=%%d"
  call :test
)
set "summary=%work%\summary.txt"
> "%summary%" echo tests: !ran! run, !passed! passed, !skipped! skipped, !failed! failed
for %%s in (passed skipped failed) do (
  >> "%summary%" echo.
  >> "%summary%" echo %%s:
  type "%work%\%%s.txt" >> "%summary%"
)
>> "%summary%" echo.
type "%work%\failures.txt" >> "%summary%"
echo tests: !ran! run, !passed! passed, !skipped! skipped, !failed! failed
echo Summary: %summary%
if !failed! gtr 0 exit /b 1
exit /b 0

rem One line of tests.txt: run when no TEXT was given or its name holds one. Substitutions go
rem through call and plain expansion, which every cmd.exe takes alike.
:test
if defined filters (
  set "chosen="
  for %%f in (%filters%) do (
    call set "rest=%%name:%%f=%%"
    if not "!rest!"=="!name!" set "chosen=1"
  )
  if not defined chosen exit /b 0
)
set /a ran+=1
set "output=%work%\output\%ran%.txt"
echo [%ran%] !name!
call :run
set "code=%errorlevel%"
if not "%code%"=="0" (
  set /a failed+=1
  >> "%work%\failed.txt" echo !name!
  >> "%work%\failures.txt" echo ===== !name! ^(exit code %code%^)
  type "%output%" >> "%work%\failures.txt"
  >> "%work%\failures.txt" echo.
  echo     FAILED, exit code %code%
  exit /b 0
)
rem Skipped as ctest says so: a case that GoogleTest reports skipped.
set "skip="
for /f "usebackq tokens=1,2" %%p in ("%output%") do if "%%p %%q"=="[ SKIPPED" set "skip=1"
if defined skip (
  set /a skipped+=1
  >> "%work%\skipped.txt" echo !name!
) else (
  set /a passed+=1
  >> "%work%\passed.txt" echo !name!
)
exit /b 0

rem The test's program with its environment, in a scope of its own; its exit code is this one's.
:run
setlocal
set "rest=%variables%"
if "%rest%"=="-" set "rest="
:variable
if not defined rest goto command
set "now=%rest%"
set "rest="
for /f "tokens=1* delims=;" %%x in ("%now%") do (
  set "%%x"
  set "rest=%%y"
)
goto variable
:command
call set "arguments=%%arguments:@ROOT@=%root%%%"
"%root%\%program%" %arguments% > "%output%" 2>&1
exit /b %errorlevel%
