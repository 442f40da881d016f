"""The Debian package, as a user gets it: built by CPack from the build folder, unpacked
into a temporary root, and checked with Debian's own tools.

Run by CTest with TOLVANE_BUILD_DIR set to the build folder."""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

BUILD_DIR = os.environ.get("TOLVANE_BUILD_DIR", "")
APP_ID = "com.quenlo.tolvane"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def run(*command, check=True, **kwargs):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.update(kwargs.pop("env", {}))
    result = subprocess.run(command, capture_output=True, text=True, env=env, timeout=180, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    return result


def long_options(help_text):
    """Every --option a help text names, found without the generator's parser."""
    return sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", help_text)))


def commands_of(help_text):
    section = help_text.split("\nCommands:\n", 1)[1].split("\n\n", 1)[0]
    return [line.split()[0] for line in section.splitlines() if line.strip()]


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not BUILD_DIR:
            raise unittest.SkipTest("TOLVANE_BUILD_DIR is not set")
        cls.work = tempfile.mkdtemp(prefix="tolvane-package-")
        run("cpack", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", cls.work)
        debs = [name for name in os.listdir(cls.work) if name.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.work, debs[0])
        cls.root = os.path.join(cls.work, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)
        cls.tolvane = os.path.join(cls.root, "usr/bin/tolvane")
        cls.help = run(cls.tolvane, "--help").stdout
        cls.commands = commands_of(cls.help)
        cls.command_help = {name: run(cls.tolvane, name, "--help").stdout for name in cls.commands}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_program_prints_version_and_help(self):
        self.assertRegex(run(self.tolvane, "--version").stdout, r"^tolvane \d+\.\d+\.\d+\n$")
        self.assertIn("Usage: tolvane", self.help)
        self.assertEqual(self.commands[:5], ["create", "join", "serve", "relay", "discover"])

    def test_package_holds_the_desktop_files(self):
        for relative in (
            f"usr/share/applications/{APP_ID}.desktop",
            f"usr/share/metainfo/{APP_ID}.metainfo.xml",
            f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
            "usr/share/man/man1/tolvane.1.gz",
            "usr/share/bash-completion/completions/tolvane",
            "usr/share/zsh/vendor-completions/_tolvane",
            "usr/share/fish/vendor_completions.d/tolvane.fish",
            "usr/share/doc/tolvane/copyright",
            "usr/share/doc/tolvane/changelog.gz",
        ):
            self.assertTrue(os.path.isfile(self.path(relative)), relative)
        # Each PNG has the size of the folder it sits in.
        for size in ICON_SIZES:
            with open(self.path(f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"), "rb") as png:
                header = png.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", header[16:24]), (size, size))

    def test_desktop_entry_is_valid_and_starts_the_program_plainly(self):
        entry = self.path(f"usr/share/applications/{APP_ID}.desktop")
        run("desktop-file-validate", entry)
        with open(entry, encoding="utf-8") as file:
            lines = file.read().splitlines()
        self.assertIn("Name=Tolvane", lines)
        self.assertIn("Name[zh_CN]=托凡", lines)
        self.assertIn("Exec=tolvane", lines)
        self.assertIn(f"Icon={APP_ID}", lines)
        categories = next(line for line in lines if line.startswith("Categories=")).split("=")[1].split(";")
        self.assertIn("Network", categories)
        self.assertIn("FileTransfer", categories)

    def test_appstream_metadata_is_valid(self):
        run("appstreamcli", "validate", "--no-net", self.path(f"usr/share/metainfo/{APP_ID}.metainfo.xml"))
        run("appstreamcli", "validate-tree", "--no-net", self.root)

    # The page renders without groff warnings and covers every command and option.
    def test_manual_page_covers_every_command_and_option(self):
        page = self.path("usr/share/man/man1/tolvane.1.gz")
        rendered = run("man", "--warnings", "-E", "UTF-8", "-l", page, env={"MANWIDTH": "200"})
        self.assertEqual(rendered.stderr, "")
        text = rendered.stdout
        self.assertIn("tolvane - share texts", text)
        for option in long_options(self.help):
            self.assertIn(option, text)
        for command in self.commands:
            self.assertRegex(text, rf"\n {{3}}{command}\n")
            self.assertIn(f"tolvane {command}", text)
            section = re.split(r"\n {3}\S", text.split(f"\n   {command}\n", 1)[1], maxsplit=1)[0]
            for option in long_options(self.command_help[command]):
                self.assertIn(option, section, f"{command} {option}")

    def bash_complete(self, line):
        script = r"""
source /usr/share/bash-completion/bash_completion
source "$1"
COMP_LINE=$2
COMP_POINT=${#COMP_LINE}
read -ra COMP_WORDS <<<"$COMP_LINE"
[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
function=$(complete -p tolvane | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
"$function" tolvane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""
        completions = self.path("usr/share/bash-completion/completions/tolvane")
        result = run("bash", "-c", script, "bash", completions, line, cwd=self.fixture_folder())
        return sorted(word for word in result.stdout.split("\n") if word)

    def fixture_folder(self):
        folder = os.path.join(self.work, "cwd")
        if not os.path.isdir(folder):
            os.makedirs(os.path.join(folder, "photos"))
            open(os.path.join(folder, "notes.txt"), "w").close()
        return folder

    def test_bash_completes_commands_options_and_values(self):
        cases = [
            ("tolvane se", ["serve"]),
            ("tolvane --log-level d", ["debug"]),
            ("tolvane serve --share-p", ["--share-port"]),
            ("tolvane serve --share n", ["notes.txt"]),
            ("tolvane serve ", ["photos"]),
            ("tolvane join --get-all ", ["photos"]),
            ("tolvane relay --chat-port ", []),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.bash_complete(line), expected)

    # A new option in a command's help reaches the completions with the next build.
    def test_completions_offer_every_option_of_the_help_texts(self):
        self.assertEqual(self.bash_complete("tolvane "), sorted(self.commands))
        with open(self.path("usr/share/zsh/vendor-completions/_tolvane"), encoding="utf-8") as file:
            zsh = file.read()
        for command in self.commands:
            offered = self.bash_complete(f"tolvane {command} --")
            for option in long_options(self.command_help[command]):
                with self.subTest(command=command, option=option):
                    self.assertIn(option, offered)
                    self.assertIn(option, zsh.split(f"\n        {command})\n", 1)[1].split(";;", 1)[0])

    def test_zsh_and_fish_completions_load(self):
        run("zsh", "-n", self.path("usr/share/zsh/vendor-completions/_tolvane"))
        fish = self.path("usr/share/fish/vendor_completions.d/tolvane.fish")
        result = run("fish", "--no-config", "-c", f"source {fish}; complete -C 'tolvane se'")
        self.assertEqual([line.split("\t")[0] for line in result.stdout.splitlines()], ["serve"])
        result = run("fish", "--no-config", "-c", f"source {fish}; complete -C 'tolvane serve --sh'")
        self.assertEqual([line.split("\t")[0] for line in result.stdout.splitlines()], ["--share", "--share-port"])

    # Installed, the program writes nothing beside itself: its data folder is the
    # user's, and the browser client comes out of the program, with no network but
    # loopback (a namespace of its own).
    def test_installed_program_serves_the_browser_client_from_the_user_data_folder(self):
        home = os.path.join(self.work, "home")
        os.makedirs(home)
        script = r"""
set -e
ip link set lo up
"$1" relay --chat-port 0 >"$2/relay.out" 2>"$2/relay.err" &
relay=$!
trap 'kill $relay' EXIT
for _ in $(seq 100); do
    port=$(sed -n 's/^Chat relay listening on port \([0-9]*\)$/\1/p' "$2/relay.out")
    [[ -n $port ]] && break
    sleep 0.1
done
curl -sf --max-time 10 "http://127.0.0.1:$port/"
"""
        result = run(
            "unshare", "--net", "--map-root-user", "bash", "-c", script, "bash", self.tolvane, home,
            env={"HOME": home, "XDG_DATA_HOME": os.path.join(home, "data")}, check=False,
        )
        with open(os.path.join(home, "relay.err"), encoding="utf-8") as log:
            self.assertEqual(result.returncode, 0, result.stderr + log.read())
        self.assertIn("<!doctype html>", result.stdout.lower())
        self.assertTrue(os.path.isfile(os.path.join(home, "data/tolvane/index.html")))
        self.assertEqual(sorted(os.listdir(self.path("usr/bin"))), ["tolvane"])

    # `make install` puts the same files in place, under any prefix.
    def test_install_with_destdir_and_prefix_matches_the_package(self):
        destdir = os.path.join(self.work, "destdir")
        run("cmake", "--install", BUILD_DIR, "--prefix", "/opt/tolvane", env={"DESTDIR": destdir})

        def files(top):
            return {
                os.path.relpath(os.path.join(folder, name), top)
                for folder, _, names in os.walk(top)
                for name in names
            }

        packaged = {path.replace("zsh/vendor-completions", "zsh/site-functions") for path in files(self.path("usr"))}
        self.assertEqual(files(os.path.join(destdir, "opt/tolvane")), packaged)

    def test_lintian_finds_no_errors(self):
        result = run("lintian", "--fail-on", "error", "--display-info", "--tag-display-limit", "0", self.deb, check=False)
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIP]: ", line)]
        print("\nlintian: " + ("\n".join(tags) if tags else "no tags"))
        self.assertEqual([tag for tag in tags if tag.startswith("E: ")], [])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
