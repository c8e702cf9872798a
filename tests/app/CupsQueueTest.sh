#!/usr/bin/env bash
# Starts a private CUPS scheduler of its own (its own socket, spool and logs; the
# machine's scheduler and queues are not touched) with three queues, and runs the
# printing tests that need real jobs:
#   tavrix-pdf       the default, printing into PDF files through cups-pdf, on A5
#   tavrix-refusing  rejecting jobs
#   tavrix-broken    a device whose backend fails, aborting its jobs
#   tavrix-stopped   stopped by its administrator, holding its jobs
# cups-pdf reads the settings of a queue's instance from /etc/cups only: the script
# puts one there for this run (removed afterwards), which sends the PDF files and the
# backend's log into the run's own folder.
# Usage: CupsQueueTest.sh APP_TESTS
set -euo pipefail
app_tests=$1

skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "cupsd with the cups-pdf backend needs root"
command -v cupsd >/dev/null || skip "cupsd (Debian's cups-daemon) is not installed"
[ -x /usr/lib/cups/backend/cups-pdf ] || skip "cups-pdf (Debian's printer-driver-cups-pdf) is not installed"

work=$(mktemp -d)
chmod 755 "$work" # the filters run as the scheduler's user and read the spool
pid=
instance=tavrix-test-$$
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null
      rm -rf "$work" "/etc/cups/cups-pdf-$instance.conf"' EXIT
mkdir -p "$work"/{spool,cache,state,log,out,bin/backend}
cat >"/etc/cups/cups-pdf-$instance.conf" <<CONF
Out $work/out
AnonDirName $work/out
Log $work/log
CONF
# The system's filters and backends, and one backend more that always fails the way a
# printer out of order makes a real one fail.
for part in /usr/lib/cups/*; do
  [ "$part" = /usr/lib/cups/backend ] || ln -s "$part" "$work/bin/"
done
ln -s /usr/lib/cups/backend/cups-pdf "$work/bin/backend/"
cat >"$work/bin/backend/tavrix-fail" <<'BACKEND'
#!/bin/sh
[ $# = 0 ] && exit 0 # asked for the devices it finds: none
echo "ERROR: out of order for the test" >&2
exit 1
BACKEND
chmod 755 "$work/bin/backend/tavrix-fail"
cat >"$work/cupsd.conf" <<CONF
Listen $work/cups.sock
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$work/cups-files.conf" <<CONF
ServerRoot $work
RequestRoot $work/spool
TempDir $work/spool
CacheDir $work/cache
StateDir $work/state
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
FileDevice Yes
ServerBin $work/bin
DataDir /usr/share/cups
CONF
cupsd -f -c "$work/cupsd.conf" -s "$work/cups-files.conf" &
pid=$!
export CUPS_SERVER=$work/cups.sock
for _ in $(seq 1 100); do
  lpstat -r >/dev/null 2>&1 && break
  sleep 0.1
done
lpstat -r

lpadmin -p tavrix-pdf -E -v "cups-pdf:/$instance" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null
lpadmin -d tavrix-pdf
# A5 rather than everybody's A4, edge to edge: the page must follow the printer's paper.
lpadmin -p tavrix-pdf -o PageSize=A5
lpadmin -p tavrix-refusing -E -v file:///dev/null
cupsreject -r "closed for the test" tavrix-refusing
lpadmin -p tavrix-broken -E -v tavrix-fail:/ -o printer-error-policy=abort-job
lpadmin -p tavrix-stopped -E -v file:///dev/null
cupsdisable -r "paused for the test" tavrix-stopped
unset PRINTER LPDEST

status=0
# CUPS's own messages in English, as the test expects them.
LANG=C.UTF-8 LANGUAGE= LC_ALL= QT_QPA_PLATFORM=offscreen TAVRIX_CUPS_PDF_OUT=$work/out "$app_tests" --gtest_filter='RealCupsQueue.*' \
  >"$work/run.log" 2>&1 || status=$?
cat "$work/run.log"
if [ "$status" != 0 ]; then
  echo "--- scheduler's log"
  cat "$work/log/error_log"
  exit "$status"
fi
grep -q 'SKIPPED' "$work/run.log" && { echo "the tests skipped although the scheduler runs"; exit 1; }
exit 0
