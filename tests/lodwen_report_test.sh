#!/usr/bin/env bash
# lodwen-report from the outside: exact output bytes, exit codes and errors.
set -u
exe=$1
version=$2   # project()'s VERSION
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
# --files-from: the listed paths give the very report the same paths give as
# arguments, one header, the list's paths in the option's place.
printf 'key\r\n' > -
printf 'one key\n' > "$(printf 'new\nline.txt')"
printf 'two key\n' > "$(printf 'cr\r.txt')"
printf 'a.txt\r\nb c.txt\n\n-dash.txt' > crlf.list
printf 'b c.txt\n-\n' > tail.list
printf 'a.txt\0new\nline.txt\0cr\r.txt\0' > nul.list
: > empty.list
# same_as_arguments NAME STDIN LIST_ARGS... -- PATH_ARGS...
same_as_arguments() {
  local name=$1 input=$2 listed=() paths=()
  shift 2
  while [ "$1" != -- ]; do listed+=("$1"); shift; done
  shift
  paths=("$@")
  "$exe" "${listed[@]}" <"$input" >list.out 2>list.err
  local got=$?
  "$exe" "${paths[@]}" </dev/null >args.out 2>args.err
  local want=$?
  if [ "$got" != 0 ] || [ "$want" != 0 ] || [ -s list.err ] || [ -s args.err ] ||
     ! cmp -s list.out args.out; then
    echo "FAIL: $name (status $got, arguments $want)"
    echo "  list:      $(od -c list.out | head -4) $(head -c 200 list.err)"
    echo "  arguments: $(od -c args.out | head -4) $(head -c 200 args.err)"
    failures=$((failures + 1))
  else
    passes=$((passes + 1))
  fi
}
same_as_arguments "list file: CR LF and LF lines, a blank line, no LF at the end" /dev/null \
  --key=key --files-from=crlf.list -- --key=key -- a.txt "b c.txt" -dash.txt
same_as_arguments "list on standard input, counts" tail.list \
  --key=key --line --files-from - -- --key=key --line "b c.txt" -- -
same_as_arguments "NUL-separated on standard input: LF and CR kept in names" nul.list \
  --key=key -0 --files-from=- -- --key=key a.txt "$(printf 'new\nline.txt')" "$(printf 'cr\r.txt')"
same_as_arguments "lists in their places among the arguments" tail.list \
  --key=key --cmt a.txt --files-from=- --files-from=crlf.list a.txt -- \
  --key=key --cmt -- a.txt "b c.txt" - a.txt "b c.txt" -dash.txt a.txt
check "the listed report's bytes" 0 \
  "${header}key"$'\r\n'"a.txt"$'\t'"4"$'\r\n'"b c.txt"$'\t'"0"$'\r\n'"-dash.txt"$'\t'"1"$'\r\n' "" \
  -- "$exe" --key=key --line --files-from=crlf.list
check "an empty list is a report of no files" 0 "${header}key"$'\r\n' "" \
  -- "$exe" --key=key --files-from=empty.list
check "- as a path is a usage error, not a file named -" 2 "" "*" -- "$exe" --key=key a.txt -
check "a list that cannot be read fails before any report" 1 "" \
  "lodwen-report: cannot read the list missing.list: No such file or directory"$'\n' \
  -- "$exe" --key=key a.txt --files-from=missing.list
check "a NUL in a list of lines is refused, not cut short" 1 "" \
  "lodwen-report: line 1 of the list nul.list holds a NUL byte; a list of NUL-separated paths needs -0"$'\n' \
  -- "$exe" --key=key --files-from=crlf.list --files-from=nul.list
check "-0 without a list is a usage error" 2 "" "*" -- "$exe" --key=key -0 a.txt
check "standard input twice is a usage error" 2 "" "*" -- "$exe" --files-from=- --files-from -
check "--version prints the project's version" 0 "lodwen-report $version"$'\n' "" -- "$exe" --version
"$exe" --help >stdout 2>stderr
if [ $? -eq 0 ] && grep -q '^usage: lodwen-report' stdout && [ ! -s stderr ]; then
  passes=$((passes + 1))
else
  echo "FAIL: --help"; failures=$((failures + 1))
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
