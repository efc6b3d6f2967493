# Sourced by the scripts that fetch Debian source packages. apt_private TOOL
# [ARG...] runs apt-get or apt-cache against the deb-src lists in $aptdir
# alone (debian-source.sh makes them from the host's entries), so that the
# machine's own lists and archive cache stay untouched.
apt_private() {
  tool=$1
  shift
  "$tool" -q \
    -o Dir::Etc::sourcelist="$aptdir/sources.list" \
    -o Dir::Etc::sourceparts="$aptdir/sources.list.d" \
    -o Dir::State::Lists="$aptdir/lists" \
    -o Dir::Cache="$aptdir" \
    -o Dir::Cache::archives="$aptdir/archives" \
    -o Dir::Cache::pkgcache="" -o Dir::Cache::srcpkgcache="" \
    -o APT::Sandbox::User="$(id -un)" \
    "$@"
}
