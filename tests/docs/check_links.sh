#!/usr/bin/env bash
# Checks that every relative link of the given Markdown files resolves: the
# file or directory it names exists, and a #fragment names a heading of the
# Markdown file it points into (GitHub's anchors: lower case, punctuation
# dropped, spaces as hyphens). Links inside code blocks and code spans are
# not links; http:, https: and mailto: links are not followed.
#
#   check_links.sh FILE.md|DIRECTORY...    (a directory: every .md beneath it)
set -euo pipefail

files=()
for argument in "$@"; do
  if [ -d "$argument" ]; then
    while IFS= read -r -d '' found; do files+=("$found"); done \
      < <(find "$argument" -name '*.md' -print0 | sort -z)
  else
    files+=("$argument")
  fi
done
if [ ${#files[@]} -eq 0 ]; then
  echo "no Markdown files in $*" >&2
  exit 1
fi

# anchors FILE: the anchor of each heading of FILE, one a line.
anchors() {
  awk '
    /^```/ { inside = !inside; next }
    !inside && /^#+ / {
      text = $0; sub(/^#+ +/, "", text); text = tolower(text)
      gsub(/[^a-z0-9 _-]/, "", text); gsub(/ /, "-", text)
      print text
    }' "$1"
}

# links FILE: "LINE<tab>TARGET" for each link of FILE.
links() {
  awk '
    /^```/ { inside = !inside; next }
    inside { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^) ]+\)/)) {
        print NR "\t" substr(line, RSTART + 2, RLENGTH - 3)
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

broken=0
checked=0
for file in "${files[@]}"; do
  directory=$(dirname "$file")
  while IFS=$'\t' read -r line target; do
    case $target in
      http://* | https://* | mailto:*) continue ;;
    esac
    checked=$((checked + 1))
    path=${target%%#*}
    fragment=
    [ "$path" != "$target" ] && fragment=${target#*#}
    if [ -z "$path" ]; then
      resolved=$file
    else
      resolved=$directory/$path
    fi
    if [ ! -e "$resolved" ]; then
      echo "$file:$line: $target: no such file ($resolved)" >&2
      broken=$((broken + 1))
      continue
    fi
    if [ -n "$fragment" ] && [[ $resolved == *.md ]] &&
      ! anchors "$resolved" | grep -qxF -- "$fragment"; then
      echo "$file:$line: $target: $resolved has no heading #$fragment" >&2
      broken=$((broken + 1))
    fi
  done < <(links "$file")
done
echo "${#files[@]} files, $checked links, $broken broken"
[ "$broken" -eq 0 ]
