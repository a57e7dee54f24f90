#!/usr/bin/env bash
# lodwen-report from the outside: exact output bytes, exit codes and errors.
set -u
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
passes=0
header=$(printf '\xe6\xa4\x9c\xe7\xb4\xa2\xef\xbc\x9a')

# check NAME EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR -- COMMAND...
check() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  "$@" >stdout 2>stderr </dev/null
  local got=$?
  if [ "$got" != "$status" ] || ! cmp -s stdout <(printf '%s' "$out") ||
     { [ "$err" != "*" ] && ! cmp -s stderr <(printf '%s' "$err"); }; then
    echo "FAIL: $name (status $got)"
    echo "  stdout: $(od -c stdout | head -5)"
    echo "  stderr: $(head -c 300 stderr)"
    failures=$((failures + 1))
  else
    passes=$((passes + 1))
  fi
}

printf 'one\r\n\tTwo key\t\r\n\r\n  '"'"'key comment\nKEY upper\rlast key' > a.txt
printf 'nothing here\r\n' > 'b c.txt'
printf 'key\r\n' > -dash.txt
printf '[main]\r\nkey=key\r\nmoji=1\r\nline=0\r\ncmt=1\r\n' > lodwen.ini

check "listing keeps CR LF and trims" 0 \
  "${header}key"$'\r\n'"a.txt"$'\t'"2"$'\t'"Two key"$'\r\n'"a.txt"$'\t'"4"$'\t'"'key comment"$'\r\n'"a.txt"$'\t'"6"$'\t'"last key"$'\r\n' "" \
  -- "$exe" --key=key --moji a.txt
check "case ignored, comments skipped, key as given in the header" 0 \
  "${header}key"$'\r\n'"a.txt"$'\t'"2"$'\t'"Two key"$'\r\n'"a.txt"$'\t'"5"$'\t'"KEY upper"$'\r\n'"a.txt"$'\t'"6"$'\t'"last key"$'\r\n' "" \
  -- "$exe" --key key --cmt a.txt
check "count mode over two files, one with a blank in its name" 0 \
  "${header}key"$'\r\n'"a.txt"$'\t'"3"$'\r\n'"b c.txt"$'\t'"0"$'\r\n' "" \
  -- "$exe" --key=key --moji --line a.txt "b c.txt"
check "settings file, then options on top" 0 \
  "${header}key"$'\r\n'"a.txt"$'\t'"2"$'\t'"Two key"$'\r\n'"a.txt"$'\t'"6"$'\t'"last key"$'\r\n' "" \
  -- "$exe" --settings=lodwen.ini a.txt
check "an empty key matches nothing" 0 "${header}"$'\r\n' "" -- "$exe" --settings lodwen.ini --key= a.txt
check "a path with a leading dash after --" 0 \
  "${header}key"$'\r\n'"-dash.txt"$'\t'"1"$'\t'"key"$'\r\n' "" -- "$exe" --key=key -- -dash.txt
check "a missing second file fails the whole run" 1 "" \
  "$(printf '\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab ./missing.txt \xe3\x81\xaf\xe9\x96\x8b\xe3\x81\x91\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.')"$'\n' \
  -- "$exe" --key=key a.txt ./missing.txt
check "a directory cannot be opened" 1 "" \
  "$(printf '\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab ./ \xe3\x81\xaf\xe9\x96\x8b\xe3\x81\x91\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.')"$'\n' \
  -- "$exe" --key=key ./
check "no path is a usage error" 2 "" "*" -- "$exe" --key=key
check "an unknown option is a usage error" 2 "" "*" -- "$exe" --nope a.txt
check "a key option without its value is a usage error" 2 "" "*" -- "$exe" a.txt --key
# --utf8: each file read in its own encoding, the text as the Linux program
# puts it on the clipboard. The expected bytes come from iconv.
printf '\xef\xbb\xbf日本 mark\r\n' > mark.txt
printf 'x\r\n日本 sjis\r\n' | iconv -f UTF-8 -t CP932 > sjis.txt
{ printf 'x\r\n'; printf '日本' | iconv -f UTF-8 -t CP932; printf '\xff\r\n'; } > stray.txt
{ printf '\xff\xfe'; printf 'a\r\n\r\n日本 utf16\r\n' | iconv -f UTF-8 -t UTF-16LE; } > utf16.txt
printf '日本 utf8\n' > "$(printf 'caf\xe9.txt')"
check "--utf8: UTF-8, Shift-JIS, UTF-16 and a name that is not UTF-8" 0 \
  "${header}日本"$'\r\n'"mark.txt"$'\t'"1"$'\t'"日本 mark"$'\r\n'"sjis.txt"$'\t'"2"$'\t'"日本 sjis"$'\r\n'"stray.txt"$'\t'"2"$'\t'"日本�"$'\r\n'"utf16.txt"$'\t'"3"$'\t'"日本 utf16"$'\r\n'"caf�.txt"$'\t'"1"$'\t'"日本 utf8"$'\r\n' "" \
  -- "$exe" --utf8 --key=日本 mark.txt sjis.txt stray.txt utf16.txt "$(printf 'caf\xe9.txt')"
check "--utf8 counts" 0 \
  "${header}日本"$'\r\n'"sjis.txt"$'\t'"1"$'\r\n'"utf16.txt"$'\t'"1"$'\r\n'"a.txt"$'\t'"0"$'\r\n' "" \
  -- "$exe" --utf8 --line --key=日本 sjis.txt utf16.txt a.txt
check "--utf8 with a key that has no Shift-JIS form" 0 "${header}é"$'\r\n' "" \
  -- "$exe" --utf8 --key=é sjis.txt
check "--utf8 leaves a UTF-8 report as it is" 0 \
  "${header}key"$'\r\n'"a.txt"$'\t'"2"$'\t'"Two key"$'\r\n'"a.txt"$'\t'"4"$'\t'"'key comment"$'\r\n'"a.txt"$'\t'"6"$'\t'"last key"$'\r\n' "" \
  -- "$exe" --key=key --moji --utf8 a.txt
check "without --utf8 a Japanese key finds nothing in Shift-JIS" 0 "${header}日本"$'\r\n' "" \
  -- "$exe" --key=日本 sjis.txt stray.txt
"$exe" --help >stdout 2>stderr
if [ $? -eq 0 ] && grep -q '^usage: lodwen-report' stdout && [ ! -s stderr ]; then
  passes=$((passes + 1))
else
  echo "FAIL: --help"; failures=$((failures + 1))
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
