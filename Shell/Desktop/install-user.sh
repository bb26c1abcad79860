#!/usr/bin/env bash
# Installs the thumbnails of project and scene files for this user: the MIME types of .set and .scene
# and the thumbnailer entry that runs <bin>/mattecraft-thumbnailer, under $XDG_DATA_HOME (else
# ~/.local/share). Nothing is written outside the user's data folder. MCShell.so must be registered
# (mcregsvr) in the registry that MC_REGISTRY_DIR names, or the user's default one.
# usage: install-user.sh <bin folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:?usage: install-user.sh <bin folder>}" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
program="$bin/mattecraft-thumbnailer"
[ -x "$program" ] || { echo "install-user.sh: $program is missing" >&2; exit 1; }

mkdir -p "$data/mime/packages" "$data/thumbnailers"
cp "$here/mattecraft-mime.xml" "$data/mime/packages/mattecraft.xml"
if command -v update-mime-database >/dev/null; then
  update-mime-database "$data/mime"
else
  echo "install-user.sh: update-mime-database (Debian package shared-mime-info) is missing; MIME types not refreshed" >&2
fi

# Desktop entry values: a quoted argument keeps '\', '"', '`' and '$' escaped.
quote() { local s=${1//\\/\\\\}; s=${s//\"/\\\"}; s=${s//\`/\\\`}; s=${s//\$/\\\$}; printf '"%s"' "$s"; }
exec_line="$(quote "$program") -s %s %i %o"
if [ -n "${MC_REGISTRY_DIR:-}" ]; then
  exec_line="env $(quote "MC_REGISTRY_DIR=$MC_REGISTRY_DIR") $exec_line"
fi
entry="$data/thumbnailers/mattecraft.thumbnailer"
cat > "$entry.new" <<ENTRY
[Thumbnailer Entry]
TryExec=$program
Exec=$exec_line
MimeType=application/x-mattecraft-project;application/x-mattecraft-scene;
ENTRY
mv "$entry.new" "$entry"
echo "Installed the project and scene thumbnailer into $data"
