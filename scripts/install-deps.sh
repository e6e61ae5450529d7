#!/usr/bin/env bash
# Installs every Debian package that building, running and testing quillvesper needs.
# Idempotent: does nothing when all are present.
set -euo pipefail

packages=(
  # toolchain
  build-essential g++ clang libclang-rt-14-dev cmake ninja-build pkg-config
  # libraries
  qt6-base-dev qt6-qpa-plugins libqt6dbus6 nlohmann-json3-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-randr0-dev libxcb-shape0-dev
  # clicks for the click-to-menu benchmark
  libxcb-xtest0-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the virtual desktop, driving it and looking at it
  xvfb icewm openbox i3-wm x11-xserver-utils xdotool x11-utils imagemagick fonts-dejavu-core dbus dbus-x11
  # a panel that shows tray icons over D-Bus (StatusNotifierItem), and its settings daemon
  xfce4-panel xfconf
  # LXQt's panel (the same over D-Bus, drawing the menu with Qt), the platform theme that sets
  # its style, and KDE's Breeze style to draw it in as Plasma does
  lxqt-panel lxqt-qtplugin kde-style-breeze
  # checking what is installed: the desktop entry, the AppStream metainfo
  desktop-file-utils appstream
  # the Debian package: cpack's dpkg-shlibdeps (dpkg-dev) reads the program with file;
  # lintian checks the package, debootstrap makes the clean Debian 12 root it is installed in
  file dpkg-dev fakeroot lintian debootstrap man-db
  at-spi2-core python3 python3-gi python3-pyatspi gir1.2-atspi-2.0
  procps
  # a real notification server, and checking and starting the autostart entry
  dunst desktop-file-utils libglib2.0-bin
  # the source revision recorded as COMMIT
  git
  # a certificate for the TLS server of the update check's tests
  openssl
  # the real Chromium, whose process model Claude Desktop shares
  chromium
  # opening URLs and folders from the agent
  xdg-utils
  # Wayland sessions for the tests, each with XWayland and a tray host: sway and KDE's compositor
  # with waybar's tray, GNOME Shell with the AppIndicator extension; screenshots on wlroots;
  # getcap, to tell whether kwin_wayland's file capabilities let it start here
  sway waybar grim kwin-wayland xwayland gnome-shell gnome-shell-extension-appindicator libcap2-bin
  # Plasma's own panel on KWin, its tray host: the shell, its desktop layout, the daemons it
  # needs (activities, kded with the StatusNotifierWatcher) and Qt 5's Wayland platform
  plasma-workspace plasma-desktop kactivitymanagerd kded5 qtwayland5
  # the stand-in's native Wayland window and the agent's activation tokens
  libwayland-dev wayland-protocols libwayland-bin
  # KWin's fake input, for the tests' clicks on the panel
  plasma-wayland-protocols
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
