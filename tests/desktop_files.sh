# What an installed Orvane holds for a desktop, and the check of its AppStream metadata:
# sourced by install_check.sh (cmake --install) and package_lint.sh (the Debian package).

desktop_id=org.orvane.Orvane
# Paths below the installation's root (/).
desktop_files=(
    usr/bin/orvane
    usr/share/applications/$desktop_id.desktop
    usr/share/metainfo/$desktop_id.metainfo.xml
    usr/share/icons/hicolor/{32x32,48x48,64x64,128x128,256x256}/apps/$desktop_id.png
    usr/share/icons/hicolor/scalable/apps/$desktop_id.svg
    usr/share/man/man1/orvane.1.gz
    usr/share/doc/orvane/copyright
)

# appstreamcli's pedantic validation of a metainfo file, its remarks printed: an error, a
# warning or an informational remark fails it (--strict), a pedantic one does not.
# AppStream 1.0 (Debian 13) warns of two tags that AppStream 0.16 (Debian 12) does not ask
# for: a <developer>, and a homepage <url>, which the metainfo has none of until the project
# has a homepage. From 1.0 on these two are printed as pedantic remarks (P:), not failed on.
validate_metainfo() {
    local lenient=()
    [[ $(appstreamcli --version) == *"version: 0."* ]] ||
        lenient=(--override=developer-info-missing=pedantic,url-homepage-missing=pedantic)
    appstreamcli validate --no-net --strict --pedantic "${lenient[@]}" "$1"
}
