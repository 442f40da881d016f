#!/usr/bin/env python3
"""Reads the help texts of a built tolvane and writes from them what must follow them:
the commands' part of the manual page (a help2man include) and the bash, zsh and fish
completions. Run at build time, so a new command or option reaches all of them.

    cli_docs.py man-include TOLVANE OUTPUT
    cli_docs.py completions TOLVANE OUTDIR   (writes tolvane.bash, _tolvane, tolvane.fish)
    cli_docs.py dump TOLVANE                 (the parsed model, for a look)
"""

import dataclasses
import os
import re
import subprocess
import sys

# "  -h, --help   show this help", "  --send <PATH>   Share PATH", "  --share PATH...  files"
OPTION_LINE = re.compile(
    r"^(?P<indent> {1,8})(?P<names>-{1,2}\w[\w-]*(?:, *-{1,2}\w[\w-]*)*)"
    r"(?:[ =](?P<metavar><[^>]+>|[A-Z][A-Z0-9_]*)(?P<many>\.\.\.)?)?"
    r"(?: {2,}(?P<description>\S.*))?$"
)
# Two columns without a leading dash: a command or an argument and what it is.
TERM_LINE = re.compile(r"^(?P<indent> {1,8})(?P<term>[\w<>\[\]./-]+)(?: {2,}(?P<description>\S.*))?$")
HEADING = re.compile(r"^(?P<heading>[A-Z][\w ]*):$")
# "verbose, debug, info (default), warning or error": the values an option takes.
CHOICES = re.compile(r"^[a-z][\w-]*(?: \(default\))?(?:, [a-z][\w-]*(?: \(default\))?)* or [a-z][\w-]*(?: \(default\))?$")


@dataclasses.dataclass
class Option:
    names: list
    metavar: str = ""
    many: bool = False
    description: str = ""
    indent: int = 0  # of its line in the help, to tell a wrapped description

    @property
    def kind(self):
        if not self.metavar:
            return ""
        choices = CHOICES.match(self.description)
        if choices:
            words = re.sub(r" \(default\)", "", self.description).replace(" or ", ", ").split(", ")
            return "choice:" + ",".join(words)
        return value_kind(self.metavar)


@dataclasses.dataclass
class Positional:
    name: str
    optional: bool
    many: bool

    @property
    def kind(self):
        return value_kind(self.name)


@dataclasses.dataclass
class Command:
    name: str
    summary: str
    help: str
    usage: str = ""
    options: list = dataclasses.field(default_factory=list)
    positionals: list = dataclasses.field(default_factory=list)


def value_kind(metavar):
    """What completes a value named like this: directories, files or nothing."""
    name = metavar.strip("<>").upper()
    if "DIR" in name:
        return "dirs"
    if "PATH" in name or "FILE" in name:
        return "files"
    return "none"


def run_help(tolvane, *arguments):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    result = subprocess.run(
        [tolvane, *arguments, "--help"], capture_output=True, text=True, env=env, timeout=30, check=False
    )
    if result.returncode != 0:
        sys.exit(f"{tolvane} {' '.join(arguments)} --help failed ({result.returncode}): {result.stderr}")
    return result.stdout


def parse_options(text):
    options = []
    last = None
    for line in text.splitlines():
        match = OPTION_LINE.match(line)
        if match:
            last = Option(
                names=[name.strip() for name in match["names"].split(",")],
                metavar=(match["metavar"] or "").strip("<>"),
                many=bool(match["many"]),
                description=match["description"] or "",
                indent=len(match["indent"]),
            )
            options.append(last)
        elif last and line.strip() and len(line) - len(line.lstrip()) > last.indent and not HEADING.match(line):
            # A description that wraps (or starts on the next line).
            last.description = (last.description + " " + line.strip()).strip()
        else:
            last = None
    return options


def parse_usage(text):
    for line in text.splitlines():
        if line.startswith("Usage:"):
            return line[len("Usage:") :].strip()
    return ""


def parse_positionals(usage, words_before):
    """The arguments of a usage line that are not options, such as DIR in
    "tolvane serve [DIR] [--fs-port N]" or URL in "tolvane join [options] URL"."""
    tokens = re.findall(r"\[(?:[^\[\]]|\[[^\]]*\])*\]|\S+", usage)[words_before:]
    positionals = []
    for token in tokens:
        optional = token.startswith("[")
        inner = token[1:-1].strip() if optional else token
        if not inner or inner.startswith("-") or inner == "options":
            continue
        name = inner.split()[0]
        positionals.append(Positional(name=name.rstrip(".").strip("<>"), optional=optional, many=name.endswith("...")))
    return positionals


def parse_commands(text):
    commands = []
    in_commands = False
    for line in text.splitlines():
        heading = HEADING.match(line)
        if heading:
            in_commands = heading["heading"] == "Commands"
            continue
        if not line.strip():
            in_commands = False
            continue
        match = TERM_LINE.match(line)
        if in_commands and match:
            commands.append((match["term"], match["description"] or ""))
    return commands


def read_program(tolvane):
    """The program's own help as a Command named "", and one Command per subcommand."""
    main_help = run_help(tolvane)
    program = Command(name="", summary="", help=main_help, usage=parse_usage(main_help))
    program.options = parse_options(main_help)
    commands = []
    for name, summary in parse_commands(main_help):
        text = run_help(tolvane, name)
        command = Command(name=name, summary=summary, help=text, usage=parse_usage(text))
        command.options = parse_options(text)
        command.positionals = parse_positionals(command.usage, 2)
        commands.append(command)
    if not commands:
        sys.exit(f"no commands found in the help of {tolvane}")
    return program, commands


# Manual page -----------------------------------------------------------------


def roff_text(text):
    """Plain text for a roff line: backslashes kept, dashes of options as minus signs."""
    text = text.replace("\\", "\\e")
    text = re.sub(r"(?<![\w-])--?\w[\w-]*", lambda m: m[0].replace("-", "\\-"), text)
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def roff_option(option):
    names = ", ".join(f"\\fB{roff_text(name)}\\fR" for name in option.names)
    if option.metavar:
        names += f" \\fI{option.metavar}\\fR" + ("..." if option.many else "")
    return names


def man_command_section(command):
    """One command's help as a subsection: usage, paragraphs, options as tagged paragraphs."""
    lines = [f'.SS "{command.name}"', f"{command.summary[:1].upper()}{command.summary[1:]}.", ".PP"]
    usage = command.usage
    prefix = f"tolvane {command.name}"
    if usage.startswith(prefix):
        usage = usage[len(prefix) :]
    lines.append(f"\\fBtolvane {command.name}\\fR" + roff_text(usage))
    paragraph = False
    item = None  # "option" or "term" while inside a two-column item
    for line in command.help.splitlines():
        if line.startswith("Usage:"):
            continue
        if not line.strip():
            paragraph = False
            item = None
            continue
        option_match = OPTION_LINE.match(line)
        term_match = TERM_LINE.match(line) if line.startswith(" ") else None
        if option_match:
            first = option_match["names"].split(",")[0].strip()
            option = next(o for o in command.options if o.names[0] == first)
            lines += [".TP", roff_option(option), roff_text(option.description)]
            item = "option"
        elif term_match and term_match["description"]:
            lines += [".TP", f"\\fI{roff_text(term_match['term'])}\\fR", roff_text(term_match["description"])]
            item = "term"
        elif item and line.startswith("  "):
            # A wrapped description: options have theirs joined already.
            if item == "term":
                lines[-1] += " " + roff_text(line.strip())
        else:
            item = None
            if not paragraph:
                lines.append(".PP")
                paragraph = True
            lines.append(roff_text(line.strip()))
    return lines


def write_man_include(tolvane, output):
    _, commands = read_program(tolvane)
    # Appended to OPTIONS, so the commands follow the program's options in the page.
    lines = ["[>OPTIONS]", ".SH COMMANDS", "Each command accepts \\fB\\-\\-help\\fR and \\fB\\-\\-log\\-level\\fR."]
    for command in commands:
        lines += man_command_section(command)
    with open(output, "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")


# Completions -------------------------------------------------------------------

GENERATED = "Generated from the help texts of tolvane by packaging/cli_docs.py; do not edit."


def valued(options):
    return [o for o in options if o.metavar]


def flags(options):
    return [o for o in options if not o.metavar]


def all_names(options):
    return [name for option in options for name in option.names]


def shell_words(words):
    return " ".join(words)


BASH_ENGINE = r"""
# Completes the arguments of a command whose name is words[$1].
# $2: options that take a value, as NAME=KIND; KIND is none, files, dirs or
#     choice:A,B,C, with a trailing + when the option takes values up to the next option.
# $3: options without a value.  $4: the KINDs of the positional arguments (a trailing +
#     repeats the last).
__tolvane_arguments()
{
    local start=$1 flags=$3 spec w j npos=0 state=""
    local -A kinds=()
    local -a positionals=($4)
    for spec in $2; do kinds[${spec%%=*}]=${spec#*=}; done
    for ((j = start + 1; j < cword; j++)); do
        w=${words[j]}
        if [[ $w == -* ]]; then
            state=${kinds[$w]-}
        elif [[ -n $state ]]; then
            [[ $state == *+ ]] || state=""
        else
            ((npos++))
        fi
    done
    # --option=value
    if [[ $split == true ]]; then
        __tolvane_values "${kinds[$prev]-none}"
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "${!kinds[*]} $flags" -- "$cur"))
        return
    fi
    if [[ -z $state ]]; then
        if ((npos < ${#positionals[@]})); then
            state=${positionals[npos]}
        elif ((${#positionals[@]})) && [[ ${positionals[-1]} == *+ ]]; then
            state=${positionals[-1]}
        fi
    fi
    __tolvane_values "${state%+}"
}

__tolvane_values()
{
    case $1 in
        files) _filedir ;;
        dirs) _filedir -d ;;
        choice:*)
            local choices=${1#choice:}
            COMPREPLY=($(compgen -W "${choices//,/ }" -- "$cur"))
            ;;
    esac
}
"""


def bash_kind(kind, many=False):
    return kind + ("+" if many else "")


def write_bash(program, commands, path):
    global_valued = valued(program.options)
    global_specs = [f"{name}={bash_kind(o.kind, o.many)}" for o in global_valued for name in o.names]
    global_value_names = "|".join(all_names(global_valued))
    out = ["# bash completion for tolvane                               -*- shell-script -*-", f"# {GENERATED}"]
    out.append(BASH_ENGINE)
    out += [
        "_tolvane()",
        "{",
        "    local cur prev words cword split",
        "    _init_completion -s || return",
        "",
        "    # The command is the first word that is neither an option nor an option's value.",
        "    local i command=\"\"",
        "    for ((i = 1; i < cword; i++)); do",
        "        case ${words[i]} in",
        *([f"            {global_value_names}) ((i++)) ;;"] if global_value_names else []),
        "            -*) ;;",
        "            *)",
        "                command=${words[i]}",
        "                break",
        "                ;;",
        "        esac",
        "    done",
        "",
        "    case $command in",
        "        \"\")",
        "            case $prev in",
    ]
    for option in global_valued:
        out.append(f"                {'|'.join(option.names)})")
        out.append(f"                    __tolvane_values {option.kind}")
        out.append("                    return")
        out.append("                    ;;")
    out += [
        "            esac",
        "            if [[ $cur == -* ]]; then",
        f"                COMPREPLY=($(compgen -W '{shell_words(all_names(program.options))}' -- \"$cur\"))",
        "            else",
        f"                COMPREPLY=($(compgen -W '{shell_words(c.name for c in commands)}' -- \"$cur\"))",
        "            fi",
        "            ;;",
    ]
    for command in commands:
        specs = [f"{n}={bash_kind(o.kind, o.many)}" for o in valued(command.options) for n in o.names]
        specs += [s for s in global_specs if s.split("=")[0] not in all_names(command.options)]
        flag_names = all_names(flags(command.options))
        if "--help" not in flag_names:
            flag_names.append("--help")
        positionals = [bash_kind(p.kind, p.many) for p in command.positionals]
        out += [
            f"        {command.name})",
            f"            __tolvane_arguments $i '{shell_words(specs)}' '{shell_words(flag_names)}' "
            f"'{shell_words(positionals)}'",
            "            ;;",
        ]
    out += ["    esac", "} &&", "    complete -F _tolvane tolvane", ""]
    write(path, "\n".join(out))


def zsh_quote(text):
    return text.replace("\\", "\\\\").replace("'", "'\\''")


def zsh_description(text):
    return zsh_quote(re.sub(r"([\[\]:])", r"\\\1", text))


def zsh_action(kind):
    if kind == "files":
        return "_files"
    if kind == "dirs":
        return "_files -/"
    if kind.startswith("choice:"):
        return "(" + " ".join(kind[len("choice:") :].split(",")) + ")"
    return " "


def zsh_option_specs(options, exclusive=()):
    specs = []
    for option in options:
        description = zsh_description(option.description.split(". ")[0].rstrip("."))
        names = option.names
        if option.metavar:
            message = zsh_quote(option.metavar.lower())
            action = zsh_action(option.kind)
            for name in names:
                if option.many:
                    # Takes every following word up to the next option.
                    specs.append(f"'*{name}[{description}]:*-*:{message}:{action}'")
                else:
                    form = "=" if name.startswith("--") else ""
                    specs.append(f"'*{name}{form}[{description}]:{message}:{action}'")
        else:
            group = "(- *)" if set(names) & set(exclusive) else ""
            if len(names) > 1:
                specs.append(f"'{group or '(' + ' '.join(names) + ')'}'{{{','.join(names)}}}'[{description}]'")
            else:
                specs.append(f"'{group}{names[0]}[{description}]'")
    return specs


def write_zsh(program, commands, path):
    global_valued = valued(program.options)
    out = ["#compdef tolvane", f"# {GENERATED}", "", "_tolvane() {"]
    out += [
        "  local curcontext=$curcontext state state_descr line ret=1",
        "  typeset -A opt_args",
        "  _arguments -C \\",
    ]
    for spec in zsh_option_specs(program.options, exclusive=("--help", "--version")):
        out.append(f"    {spec} \\")
    out += ["    '1: :->command' \\", "    '*:: :->arguments' && ret=0", "", "  case $state in", "    command)"]
    out.append("      local -a commands=(")
    for command in commands:
        out.append(f"        '{zsh_quote(command.name + ':' + command.summary)}'")
    out += ["      )", "      _describe -t commands 'tolvane command' commands && ret=0", "      ;;", "    arguments)"]
    out.append("      curcontext=${curcontext%:*:*}:tolvane-$words[1]:")
    out.append("      case $words[1] in")
    for command in commands:
        options = list(command.options)
        names = all_names(options)
        options += [o for o in global_valued if not set(o.names) & set(names)]
        if "--help" not in names:
            options.append(Option(names=["--help"], description="show the help of this command"))
        out.append(f"        {command.name})")
        out.append("          _arguments \\")
        specs = zsh_option_specs(options)
        for index, positional in enumerate(command.positionals, start=1):
            position = "*" if positional.many else str(index)
            optional = ":" if positional.optional else ""
            specs.append(f"'{position}:{optional}{zsh_quote(positional.name.lower())}:{zsh_action(positional.kind)}'")
        out += [f"            {spec} \\" for spec in specs[:-1]]
        out.append(f"            {specs[-1]} && ret=0")
        out.append("          ;;")
    out += ["      esac", "      ;;", "  esac", "  return ret", "}", "", '_tolvane "$@"', ""]
    write(path, "\n".join(out))


def fish_quote(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def fish_option(option, condition):
    parts = ["complete -c tolvane"]
    if condition:
        parts.append(f"-n {fish_quote(condition)}")
    for name in option.names:
        parts.append(f"-l {name[2:]}" if name.startswith("--") else f"-s {name[1:]}")
    kind = option.kind
    if kind == "files":
        parts.append("-r -F")
    elif kind == "dirs":
        parts.append("-x -a " + fish_quote("(__fish_complete_directories (commandline -ct))"))
    elif kind.startswith("choice:"):
        parts.append("-x -a " + fish_quote(" ".join(kind[len("choice:") :].split(","))))
    elif option.metavar:
        parts.append("-x")
    parts.append("-d " + fish_quote(option.description.split(". ")[0].rstrip(".")))
    return " ".join(parts)


def write_fish(program, commands, path):
    names = " ".join(c.name for c in commands)
    out = ["# fish completion for tolvane", f"# {GENERATED}", "", "complete -c tolvane -f"]
    no_command = f"not __fish_seen_subcommand_from {names}"
    for command in commands:
        out.append(f"complete -c tolvane -n {fish_quote(no_command)} -a {command.name} -d {fish_quote(command.summary)}")
    for option in program.options:
        # The log level is taken anywhere on the line; --help and --version only in front.
        out.append(fish_option(option, "" if option.metavar else no_command))
    for command in commands:
        condition = f"__fish_seen_subcommand_from {command.name}"
        options = list(command.options)
        if "--help" not in all_names(options):
            options.append(Option(names=["--help"], description="show the help of this command"))
        for option in options:
            out.append(fish_option(option, condition))
        for positional in command.positionals[:1]:
            if positional.kind == "dirs":
                arguments = "(__fish_complete_directories (commandline -ct))"
                out.append(f"complete -c tolvane -n {fish_quote(condition)} -a {fish_quote(arguments)}")
            elif positional.kind == "files":
                out.append(f"complete -c tolvane -n {fish_quote(condition)} -F")
    write(path, "\n".join(out) + "\n")


def write(path, text):
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def main(argv):
    if len(argv) == 4 and argv[1] == "man-include":
        write_man_include(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "completions":
        program, commands = read_program(argv[2])
        os.makedirs(argv[3], exist_ok=True)
        write_bash(program, commands, os.path.join(argv[3], "tolvane.bash"))
        write_zsh(program, commands, os.path.join(argv[3], "_tolvane"))
        write_fish(program, commands, os.path.join(argv[3], "tolvane.fish"))
    elif len(argv) == 3 and argv[1] == "dump":
        program, commands = read_program(argv[2])
        for command in [program, *commands]:
            print(command.name or "(program)", "|", command.usage)
            for option in command.options:
                print("   ", option.names, option.metavar, "many" if option.many else "", option.kind)
            for positional in command.positionals:
                print("    arg", positional)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
