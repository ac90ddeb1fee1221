# Installs Debian packages that are missing, as root or through sudo.
# Sourced by .ci/run and .ci/windows.sh:  install_missing PACKAGE...
# Returns 0 when every package is installed afterwards; 1, naming the
# apt-get command to run, when some are missing and there is neither root
# nor a usable sudo.

install_missing() {
  local p missing=()
  for p in "$@"; do
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true) == installed ]] || missing+=("$p")
  done
  ((${#missing[@]})) || return 0

  local as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    # sudo without a password, or with one asked on this terminal.
    if command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [[ -t 0 ]]; }; then
      as_root=(sudo)
    else
      echo "missing packages, and no root or sudo to install them; as root, run:" >&2
      echo "  apt-get install ${missing[*]}" >&2
      return 1
    fi
  fi
  # Refresh the package lists only if one of the packages has no candidate.
  for p in "${missing[@]}"; do
    if [[ $(apt-cache policy "$p" 2>/dev/null || true) != *"Candidate: "[!\(]* ]]; then
      echo "apt-get update (no candidate for $p)"
      "${as_root[@]}" apt-get update -q || return 1
      break
    fi
  done
  echo "installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}
