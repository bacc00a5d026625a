"""The Windows installer of one bitness, as a shop's IT meets it, under
Wine's msiexec in a fresh prefix of its own (build/msi-x64 or build/msi-x86):

  - its tables (msitools): the files (programs, README, licence, notices),
    the component never registered (no self-registration, no class, ProgID
    or type library rows, no registry rows), no custom action that runs
    anything but our own pcpos-cli.exe's unregister --only-ours on removal,
    and a product code that a rebuild keeps and the next release changes;
  - a quiet install: the files as the zip holds them, the Start menu
    shortcut, the "Apps & features" entry (name, version, publisher, icon,
    uninstall command), the component's class still unregistered,
    pcpos-cli.exe version, and the console started from its shortcut
    opening its window (a screenshot is left in build/msi-ARCH when
    ImageMagick's import is there);
  - the next release (the same files, built with a higher version)
    replacing it in place; the same release again and the older one
    refused, leaving the installed one as it was;
  - a quiet uninstall leaving nothing of ours on disk or in the registry
    (the whole registry exported before the install and after the removal);
  - what the removal does to a registration of the component: ours made by
    pcpos-cli register goes, one made by regsvr32 and a vendor's stay. These
    cases are skipped, saying so, when the installed pcpos-cli.exe has no
    unregister command.

The package is the zip and the MSI scripts/windows.sh writes (--package,
without the extension); the version and names are the build's
(product.env)."""

import filecmp
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import zipfile
from pathlib import Path

from harness import CLSID, Display, Skip, windows_path

FILES = ("pcpos-console.exe", "pcpos-cli.exe", "pcpos-component.dll", "pcpos-simulator.exe", "README-windows.txt",
         "LICENSE.txt", "THIRD-PARTY-NOTICES.txt")
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
INSTALLDIR = "C:\\Program Files\\PC-POS Test Console"
SHORTCUT = "PC-POS Test Console.lnk"
# Custom actions that run code: types 1, 2, 5, 6 (stored binaries), 17, 18,
# 21, 22 (installed files), 34 (a program in a folder), 37, 38 (inline
# scripts), 50, 53, 54 (through a property).
RUNS_CODE = {1, 2, 5, 6, 17, 18, 21, 22, 34, 37, 38, 50, 53, 54}
NOISE = re.compile(r"\\Wine\\|\\Wine\]|\\Explorer\\|\\Explorer\]|Hardware|ActivePowerScheme|\\Enum\\|"
                   r"\\DeviceClasses\\|Microsoft\\Windows NT\\CurrentVersion\\Fonts|\\FontSubstitutes|\\Perflib|"
                   r"Time Zones|TimeZoneInformation|\\Shell Folders|\\Cryptography\\RNG|\\RunMRU|\\Dynamic|"
                   r"\\Session Manager|\\Tcpip|\\Control\\ServiceCurrent")


def product_env(build):
    """The build's product.env, as the shell sources it."""
    env = {}
    path = Path(build) / "product.env"
    if not path.is_file():
        raise Skip("%s is missing; configure that build first" % path)
    for line in path.read_text().splitlines():
        if "=" in line and not line.startswith("#"):
            name, _, value = line.partition("=")
            env[name.strip()] = (shlex.split(value) or [""])[0]
    return env


def table(msi, name):
    p = subprocess.run(["msiinfo", "export", str(msi), name], capture_output=True)
    rows = p.stdout.decode(errors="replace").replace("\r", "").split("\n")[3:]
    return [r.split("\t") for r in rows if r]


def prop(msi, name):
    return next((r[1] for r in table(msi, "Property") if r[0] == name and len(r) > 1), "")


def is_code(part):
    return (len(part) == 32 and re.fullmatch(r"[0-9A-F]+", part) is not None) or \
        (len(part) == 38 and re.fullmatch(r"\{[-0-9A-Fa-f]+\}", part) is not None)


def coded(key, last):
    parts = key[1:-1].split("\\")
    return is_code(parts[-1]) if last else any(is_code(p) for p in parts)


def registry_lines(text):
    """The registry export, flattened (a key before each of its values),
    without what changes in any prefix between two moments: Wine's own
    bookkeeping of time, windows and devices. Windows Installer's own keys
    count only where a code (a packed or braced GUID) names them, as every
    product's keys are: its containers stay after the first product goes,
    and it keeps counters of its own. A key without values is left out
    unless a code names it."""
    out = []
    key, block, skip = None, [], False

    def flush():
        if key is not None and not skip and (len(block) > 1 or coded(key, True)):
            out.extend(block)
    for line in text.splitlines():
        if line.startswith("["):
            flush()
            key = line
            block = [line]
            skip = (re.search(r"\\Installer(\\|\])", key) is not None and not coded(key, False)) or \
                NOISE.search(key) is not None
        elif line and key is not None:
            block.append(key + " " + line)
    flush()
    return out


class Suite:
    def __init__(self, wine, checks, work, package, env):
        self.wine, self.checks, self.work = wine, checks, work
        self.msi, self.zip = Path(package + ".msi"), Path(package + ".zip")
        self.version = env["PCPOS_VERSION"]
        self.product_name = env["PCPOS_PRODUCT_NAME"]
        self.manufacturer = env["PCPOS_COMPANY_NAME"]
        self.prefix = Path(wine.env["PCPOS_WINEPREFIX_BASE"]) / ("wine-" + wine.arch)
        self.installdir_unix = self.prefix / "drive_c/Program Files/PC-POS Test Console"
        self.wait = 60 if wine.arch == "x64" else 180

    def msiexec(self, *args):
        return self.wine.run("msiexec", *args, "/qn", timeout=1800).rc

    def our_entries(self):
        """Our products in "Apps & features": the entries whose name is ours."""
        out = self.wine.run("reg", "query", UNINSTALL_KEY, "/s").out
        name = "%s (%s)" % (self.product_name, self.wine.arch)
        entries, key = [], ""
        for line in out.splitlines():
            if line.startswith("HKEY"):
                key = line
            elif line.split()[:1] == ["DisplayName"] and name in line:
                entries.append(key.rsplit("\\", 1)[-1])
        return " ".join(sorted(entries))

    def shortcuts(self):
        found = []
        for root in [self.prefix / "drive_c/ProgramData/Microsoft/Windows/Start Menu"] + \
                list((self.prefix / "drive_c/users").glob("*/AppData/Roaming/Microsoft/Windows/Start Menu")):
            found += sorted(str(p) for p in root.rglob(SHORTCUT)) if root.is_dir() else []
        return found

    def same_files(self):
        return all(filecmp.cmp(self.staged / f, self.installdir_unix / f, shallow=False)
                   if (self.installdir_unix / f).is_file() else False for f in FILES)

    def class_registered(self):
        return self.wine.reg_exists("HKCR\\CLSID\\" + CLSID)

    def export_registry(self, name):
        self.wine.run("regedit", "/e", windows_path(self.work) + "\\%s.reg" % name)
        text = (self.work / ("%s.reg" % name)).read_bytes().decode("utf-16", errors="replace").replace("\r", "")
        return registry_lines(text.lstrip("\ufeff"))

    def build_msi(self, version, output):
        subprocess.run(["bash", str(self.wine.source / "scripts/windows-msi.sh"), self.wine.arch, version,
                        str(self.staged), str(self.ico), str(output)], check=True, stdout=subprocess.DEVNULL,
                       cwd=self.wine.source)


def run(wine, checks, args):
    package = args.package
    if not package:
        raise Skip("no package given (scripts/windows.sh --no-package, or configure with -DPCPOS_WINDOWS_PACKAGE=PATH)")
    for f in (package + ".msi", package + ".zip"):
        if not Path(f).is_file():
            raise Skip("%s is missing; build it with scripts/windows.sh --arch %s" % (f, wine.arch))
    env = product_env(wine.build)
    # A prefix of its own, made afresh: what an install leaves must be ours.
    wine.env["PCPOS_WINEPREFIX_BASE"] = str(wine.source / "build" / ("msi-" + wine.arch))
    display = Display()
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        # Wine's menu builder mirrors Start menu shortcuts into the desktop's
        # menus; kept in the scratch folder, not in the home directory.
        wine.env["XDG_DATA_HOME"] = str(work / "xdg-data")
        wine.env["XDG_CONFIG_HOME"] = str(work / "xdg-config")
        s = Suite(wine, checks, work, package, env)
        try:
            cases(s)
        finally:
            wine.stop()
            display.close()


def tables_cases(s):
    checks, msi = s.checks, s.msi
    tables = subprocess.run(["msiinfo", "tables", str(msi)], capture_output=True, text=True).stdout.split()
    registering = ["%s: %d rows" % (t, len(table(msi, t))) for t in
                   ("SelfReg", "Class", "ProgId", "TypeLib", "AppId", "Extension", "Verb", "MIME", "Registry")
                   if t in tables and table(msi, t)]
    checks.check("tables: nothing registers the component", not registering,
                 "; ".join(registering) or "no SelfReg, Class, ProgId, TypeLib, AppId, Registry rows")

    installed = sorted(r[2].split("|")[-1] for r in table(msi, "File"))
    want_dir, want_attr = ("ProgramFiles64Folder", ["256"]) if s.wine.arch == "x64" else ("ProgramFilesFolder", ["0"])
    parent = next((r[1] for r in table(msi, "Directory") if r[0] == "INSTALLDIR"), "")
    attrs = sorted({r[3] for r in table(msi, "Component")})
    checks.check("tables: the %d files under %s, licence and notices among them" % (len(FILES), want_dir),
                 installed == sorted(FILES) and parent == want_dir and attrs == want_attr,
                 "%s in %s, component attributes %s" % (" ".join(installed), parent, " ".join(attrs)))

    # Only our pcpos-cli.exe unregister --only-ours may run, deferred
    # (0x400), its failure ignored (0x40), on removal only.
    sequence = table(msi, "InstallExecuteSequence")
    condition = {r[0]: (r[1] if len(r) > 1 else "") for r in sequence}
    foreign, ours = [], 0
    for row in table(msi, "CustomAction"):
        name, kind, source, target = (row + ["", "", "", ""])[:4]
        kind = int(kind or 0)
        if (kind & 0x3F) not in RUNS_CODE:
            continue
        if (kind & 0x3F) == 18 and source == "CliExe" and re.fullmatch(r"unregister (--user )?--only-ours", target) \
                and (kind & 0x440) == 0x440 and condition.get(name) == 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE':
            ours += 1
        else:
            foreign.append("%s (%d %s '%s' if '%s')" % (name, kind, source, target, condition.get(name, "")))
    checks.check("tables: custom actions run only our unregister --only-ours", not foreign and ours == 2,
                 "; ".join(foreign) or "%d of ours (machine and user scope), on removal only" % ours)
    seq = {r[0]: int(r[2]) for r in sequence if len(r) > 2 and r[2].lstrip("-").isdigit()}
    ok = all(a in seq and seq.get("InstallInitialize", 1 << 30) < seq[a] < seq.get("RemoveFiles", -1)
             for a in ("UnregisterOursMachine", "UnregisterOursUser"))
    checks.check("tables: the unregister runs before the files go", ok,
                 "InstallInitialize %s, ours %s %s, RemoveFiles %s" % (
                     seq.get("InstallInitialize"), seq.get("UnregisterOursMachine"), seq.get("UnregisterOursUser"),
                     seq.get("RemoveFiles")))

    s.product_code = prop(msi, "ProductCode")
    upgrade_code = prop(msi, "UpgradeCode")
    same, nxt = s.work / "same-rebuilt.msi", s.work / "next.msi"
    checks.check("tables: a rebuild keeps the product code, the next release not",
                 prop(msi, "ProductVersion") == s.version and prop(msi, "ALLUSERS") == "1"
                 and prop(same, "ProductCode") == s.product_code and prop(nxt, "ProductCode") != s.product_code
                 and prop(nxt, "UpgradeCode") == upgrade_code and prop(nxt, "ProductVersion") == s.next_version,
                 "%s %s, rebuilt %s, %s %s, upgrade code %s" % (
                     s.version, s.product_code, prop(same, "ProductCode"), s.next_version, prop(nxt, "ProductCode"),
                     upgrade_code))


def cases(s):
    wine, checks, work = s.wine, s.checks, s.work
    # The next release: the build field one higher.
    fields = s.version.split(".")
    fields[2] = str(int(fields[2]) + 1)
    s.next_version = ".".join(fields)
    print("== windows-%s installer: %s (%d bytes), next release %s" % (
        wine.arch, s.msi.name, s.msi.stat().st_size, s.next_version), flush=True)

    with zipfile.ZipFile(s.zip) as z:
        z.extractall(work / "unzipped")
    s.staged = next((work / "unzipped").rglob("pcpos-cli.exe")).parent
    icons = sorted((wine.build / "console").rglob("pcpos-console.ico")) if (wine.build / "console").is_dir() else []
    if icons:
        s.ico = icons[0]
    else:  # any icon will do for a package that only tests the upgrade
        s.ico = work / "pcpos.ico"
        with open(s.ico, "wb") as f:
            subprocess.run(["msiinfo", "extract", str(s.msi), "Icon.pcpos.ico"], stdout=f, stderr=subprocess.DEVNULL)
        if s.ico.stat().st_size == 0:
            shutil.copy(wine.source / "resources/icon.png", s.ico)
    s.build_msi(s.next_version, work / "next.msi")
    s.build_msi(s.next_version, work / "next-rebuilt.msi")
    s.build_msi(s.version, work / "same-rebuilt.msi")

    tables_cases(s)
    install_cases(s)


def install_cases(s):
    wine, checks, work = s.wine, s.checks, s.work
    msi_win, next_win = windows_path(s.msi), windows_path(work / "next.msi")
    prefix = s.prefix

    wine.stop()
    shutil.rmtree(prefix, ignore_errors=True)
    Path(str(prefix) + ".lock").unlink(missing_ok=True)
    started = time.monotonic()
    wine.start()
    print("   fresh prefix in %d s" % (time.monotonic() - started), flush=True)
    before = s.export_registry("before")

    rc = s.msiexec("/i", msi_win)
    key = UNINSTALL_KEY + "\\" + s.product_code
    arp = [wine.reg_value(key, n) for n in ("DisplayName", "DisplayVersion", "Publisher", "UninstallString")]
    icon = ""
    for line in wine.run("reg", "query", "HKLM\\Software\\Classes\\Installer\\Products", "/s").out.splitlines():
        m = re.match(r"^ +ProductIcon +REG_SZ +(.*)$", line)
        if m:
            icon = m.group(1)
            break
    icon_unix = prefix / "drive_c" / icon[3:].replace("\\", "/") if icon else None
    listed = " ".join(sorted(os.listdir(s.installdir_unix))) if s.installdir_unix.is_dir() else ""
    checks.check("install: every file as the zip holds it", rc == 0 and s.same_files(),
                 "msiexec /i exit %d, %s" % (rc, listed))
    checks.check("install: the console's Start menu shortcut", bool(s.shortcuts()),
                 " ".join(p.replace(str(prefix) + "/", "") for p in s.shortcuts()))
    checks.check("install: Apps & features entry, with its icon",
                 arp[0] == "%s (%s)" % (s.product_name, wine.arch) and arp[1] == s.version
                 and arp[2] == s.manufacturer and arp[3].lower() == "msiexec.exe /x" + s.product_code.lower()
                 and icon_unix is not None and icon_unix.is_file() and filecmp.cmp(icon_unix, s.ico, shallow=False),
                 "%s; icon %s" % (" ".join(arp), icon))
    registered = s.class_registered()
    checks.check("install: the component is not registered", not registered,
                 "HKCR\\CLSID\\%s %s" % (CLSID, "present" if registered else "absent"))

    cli = INSTALLDIR + "\\pcpos-cli.exe"
    r = wine.run(cli, "version", "--reference")
    checks.check("install: pcpos-cli.exe version --reference",
                 r.rc == 0 and "Answered by: built-in reference" in r.out,
                 "exit %d, %s" % (r.rc, (r.out + r.err).replace("\n", " ")))

    # The console from its shortcut, against our component registered for
    # the while (regsvr32, as README-windows.txt says), so that the window
    # shows its version rather than the box that no component is registered.
    rc = wine.regsvr32(INSTALLDIR + "\\pcpos-component.dll")
    r = wine.run(cli, "version")
    checks.check("install: the installed DLL answers once registered",
                 rc == 0 and ("Answered by: %s\\pcpos-component.dll (InprocServer32)" % INSTALLDIR) in r.out,
                 (r.out + r.err).replace("\n", " "))
    console_from_shortcut(s)

    # The next release over it.
    next_code = prop(work / "next.msi", "ProductCode")
    rc = s.msiexec("/i", next_win)
    checks.check("upgrade: %s replaces %s in place" % (s.next_version, s.version),
                 rc == 0 and s.our_entries() == next_code
                 and wine.reg_value(UNINSTALL_KEY + "\\" + next_code, "DisplayVersion") == s.next_version
                 and bool(s.shortcuts()) and s.same_files(),
                 "msiexec /i exit %d, entries %s" % (rc, s.our_entries()))

    rc = s.msiexec("/x", next_code)
    after = s.export_registry("after")
    left = [str(p).replace(str(prefix) + "/", "") for p in (prefix / "drive_c").rglob("*")
            if p.name.lower().startswith("pcpos") or "pc-pos" in p.name.lower()]
    checks.check("uninstall: no file, folder, shortcut or entry left",
                 rc == 0 and not left and s.our_entries() == "",
                 "msiexec /x exit %d%s" % (rc, ", left: " + " ".join(left) if left else ""))
    import difflib
    changes = [l for l in difflib.unified_diff(before, after, lineterm="", n=0)
               if l[:1] in "+-" and not l.startswith(("+++", "---"))]
    checks.check("uninstall: the registry as before the install", not changes, " ".join(changes[:8]))

    # What must be refused, and leave the installed release as it was. The
    # release is installed afresh: after an upgrade Wine 8 has lost the
    # upgrade code's registration (docs/windows.md, "The installer"), so an
    # older release would no longer be seen there.
    s.msiexec("/i", next_win)
    for name, package_win in (("the same release again, the same file", next_win),
                              ("the same release again, rebuilt", windows_path(work / "next-rebuilt.msi")),
                              ("the older release", msi_win)):
        rc = s.msiexec("/i", package_win)
        checks.check("refused: " + name, rc != 0 and s.our_entries() == next_code and s.same_files(),
                     "msiexec /i exit %d, entries %s" % (rc, s.our_entries()))
    s.msiexec("/x", next_code)
    removal_cases(s, msi_win, cli)


def console_windows():
    p = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, errors="replace")
    return [l for l in p.stdout.splitlines() if '("pcpos-console.exe" "pcpos-console.exe")' in l]


def console_from_shortcut(s):
    """Wine's start opens a shortcut by its path on drive C: (a Z: path to
    the same file is "not found"). The form: the console's top-level window
    with the layout's client area."""
    wine, prefix = s.wine, s.prefix
    shortcuts = s.shortcuts()
    form = ""
    starter = None
    if shortcuts:
        lnk = "C:\\" + shortcuts[0][len(str(prefix / "drive_c")) + 1:].replace("/", "\\")
        starter = wine.spawn("start", lnk, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + s.wait
        while time.monotonic() < deadline and not form:
            form = next((l for l in console_windows() if re.search(r" 734x424\+", l)), "")
            time.sleep(0.1)
    if form and shutil.which("import"):
        time.sleep(3)  # the first paint, and the component's version in its box
        subprocess.run(["import", "-window", "root", str(Path(wine.env["PCPOS_WINEPREFIX_BASE"]) /
                                                        "console-from-shortcut.png")], capture_output=True)
    s.checks.check("install: the console opens its window from the shortcut", bool(form and shortcuts),
                   form.strip() or "no window")
    # Closed, and gone: a console still running (slow to end under qemu)
    # holds its program and the DLL, which the removal then cannot delete.
    # Asked once to close, then ended; the waits look from this side (the X
    # window list, the process list), since every Wine program started to
    # look costs seconds under qemu.
    wine.run("taskkill", "/im", "pcpos-console.exe")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and console_windows():
        time.sleep(0.1)
    wine.run("taskkill", "/f", "/im", "pcpos-console.exe")
    # Wine's taskkill under qemu does not always reach it: then its process
    # is ended from this side, which Wine's server notices like any other
    # exit. Only the installed console of this prefix, by its pid.
    for pid in installed_consoles(prefix):
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + s.wait
    while time.monotonic() < deadline and installed_consoles(prefix):
        time.sleep(0.1)
    if starter:
        try:
            starter.wait(timeout=30)
        except subprocess.TimeoutExpired:
            starter.kill()
    wine.regsvr32("/u", INSTALLDIR + "\\pcpos-component.dll")


def installed_consoles(prefix):
    """The pids of consoles started from this prefix's installation."""
    pids = []
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            cmdline = (proc / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
            environ = (proc / "environ").read_bytes()
        except OSError:
            continue
        if re.search(r"PC-POS Test Console.pcpos-console\.exe", cmdline) and \
                ("WINEPREFIX=" + str(prefix)).encode() + b"\0" in environ + b"\0":
            pids.append(int(proc.name))
    return pids


def removal_cases(s, msi_win, cli):
    """What removal does to a registration of the component; the installed
    pcpos-cli.exe answers for the command the uninstall runs."""
    wine, checks, work = s.wine, s.checks, s.work
    s.msiexec("/i", msi_win)
    r = wine.run(cli, "unregister", "--help")
    if r.rc != 0 or "--only-ours" not in r.out:
        print("   skipped: registrations at removal (this pcpos-cli.exe has no unregister --only-ours: exit %d)"
              % r.rc)
        s.msiexec("/x", s.product_code)
        return
    s.msiexec("/x", s.product_code)
    vendor_dll = "C:\\Program Files (x86)\\Vendor\\PcPosActivex.dll"
    for name, root, stays in (("pcpos-cli register", "HKLM", False),
                              ("pcpos-cli register --user", "HKCU", False),
                              ("regsvr32", "HKLM", True),
                              ("a vendor's component", "HKLM", True)):
        s.msiexec("/i", msi_win)
        if name.startswith("pcpos-cli"):
            made = wine.run(cli, *name.split()[1:]).rc
        elif name == "regsvr32":
            made = wine.regsvr32(INSTALLDIR + "\\pcpos-component.dll")
        else:
            made = wine.reg_add("HKLM\\Software\\Classes\\CLSID\\%s\\InprocServer32" % CLSID, vendor_dll)
        class_key = "%s\\Software\\Classes\\CLSID\\%s" % (root, CLSID)
        before, after = work / "class-before.reg", work / "class-after.reg"
        for f in (before, after):
            f.unlink(missing_ok=True)
        wine.run("reg", "export", class_key, windows_path(before), "/y")
        removed = s.msiexec("/x", s.product_code)
        wine.run("reg", "export", class_key, windows_path(after), "/y")
        present = after.is_file() and after.stat().st_size > 0
        if made != 0 or removed != 0 or not before.is_file() or before.stat().st_size == 0:
            ok = False
        elif stays:
            ok = present and filecmp.cmp(before, after, shallow=False)
        else:
            ok = not present
        checks.check("removal: registered by %s, %s" % (name, "left as it was" if stays else "removed"), ok,
                     "registered (exit %d), msiexec /x exit %d, %s class %s" % (
                         made, removed, root, "present" if present else "absent"))
        wine.reg_delete(class_key)
