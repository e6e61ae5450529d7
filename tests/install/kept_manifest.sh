# Sourced by the install tests. The build folder's install manifest says what the `uninstall`
# target removes; a test that installs elsewhere writes its own over it. keep_manifest saves the
# one there is, restore_manifest puts it back (or removes the test's when there was none).
#
#   keep_manifest <build folder> <scratch folder>   ...   restore_manifest

keep_manifest() {
    kept_manifest_path="$1/install_manifest.txt"
    kept_manifest_copy=""
    if [ -e "$kept_manifest_path" ]; then
        kept_manifest_copy="$2/kept-install-manifest"
        cp -p "$kept_manifest_path" "$kept_manifest_copy"
    fi
}

restore_manifest() {
    [ -n "${kept_manifest_path:-}" ] || return 0
    if [ -n "$kept_manifest_copy" ]; then
        cp -p "$kept_manifest_copy" "$kept_manifest_path"
    else
        rm -f "$kept_manifest_path"
    fi
}
