#!/usr/bin/env bash
# The Debian source package agrees with the project: the version of debian/changelog's
# latest entry is project()'s VERSION (the package is native, without a Debian revision),
# and debian/copyright carries LICENSE's text.
#   debian_source.sh SOURCE_DIR PROJECT_VERSION
set -euo pipefail

source=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

changelog_version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
[[ $changelog_version == "$version" ]] ||
    fail "debian/changelog is at $changelog_version, project() at $version"

# The licence's paragraphs, unwrapped from the copyright file's continuation lines.
licence=$(sed -n '1,/^Copyright/d; /./p' "$source/LICENSE")
copyright=$(sed -n '/^License: Expat$/,/^$/{/^ /{s/^ //; /^\.$/d; p}}' "$source/debian/copyright")
[[ -n $licence && $copyright == "$licence" ]] ||
    fail "debian/copyright's Expat text is not LICENSE's:
$(diff <(echo "$licence") <(echo "$copyright"))"
echo "debian/ matches the project: version $version, the licence of LICENSE"
