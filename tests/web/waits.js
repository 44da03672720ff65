// The program's waits as its .wasm shows them (disassembled by binaryen's wasm-dis, with the
// names of a build linked with --profiling-funcs), for waits_test.js.
'use strict';

const childProcess = require('node:child_process');

const unescape = (name) => name.replace(/\\([0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
const kLetters = { i: 'i32', j: 'i64', f: 'f32', d: 'f64' };

// The functions of `wasm` with their signatures, their direct calls and the table.
function readProgram(wasm) {
  const text = childProcess.execFileSync('wasm-dis', [wasm], { encoding: 'utf8', maxBuffer: 1 << 28 });
  const signature = (declaration) => {
    const params = [...declaration.matchAll(/\(param (?:\$\S+ )?([^)]*)\)/g)].flatMap((m) => m[1].trim().split(/\s+/));
    const results = [...declaration.matchAll(/\(result ([^)]*)\)/g)].map((m) => m[1].trim());
    return `${params.filter(Boolean).join(',')}=>${results.join(',') || 'none'}`;
  };
  const functions = new Map();  // name -> { signature, calls: [{ callee, index }] }
  const table = [];
  let current = null;
  let pending = null;  // a call of an invoke_ import whose first operand is the next line
  for (const line of text.split('\n')) {
    let match;
    if ((match = /^ \(func \$(\S+)(.*)$/.exec(line))) {
      current = { signature: signature(match[2]), calls: [] };
      functions.set(unescape(match[1]), current);
    } else if ((match = /^ \(elem \(i32\.const (\d+)\) (.*)\)$/.exec(line))) {
      match[2].split(' ').forEach((name, i) => { table[Number(match[1]) + i] = unescape(name.slice(1)); });
    } else if (current) {
      if (pending && (match = /^\s*\(i32\.const (\d+)\)/.exec(line))) pending.index = Number(match[1]);
      pending = null;
      for (const call of line.matchAll(/\(call \$(\S+)/g)) {
        const entry = { callee: unescape(call[1]), index: null };
        current.calls.push(entry);
        if (/invoke_/.test(entry.callee)) pending = entry;
      }
    }
  }
  return { functions, table };
}

// The signature of the functions an invoke_ or dynCall_ of `name` calls, or null.
function dynamicSignature(name) {
  const match = /(?:invoke|dynCall)_([a-z]+)$/.exec(name);
  if (!match) return null;
  const [result, ...params] = match[1];
  return `${params.map((c) => kLetters[c]).join(',')}=>${result === 'v' ? 'none' : kLetters[result]}`;
}

// What `listed` must hold besides itself so that every call path to a listed function is
// listed: each direct caller, each caller of an invoke_ of a listed function, and the dynCall_
// through which an invoke_ reaches a listed function of the table. Returns the names missing.
function missingCallers(program, listed) {
  const missing = new Set();
  const has = (name) => listed(name) || missing.has(name);
  const inTable = new Set(program.table);
  for (let grown = true; grown;) {
    grown = false;
    for (const [name, fn] of program.functions) {
      if (has(name)) continue;
      const calls = fn.calls.some(({ callee, index }) =>
        (program.functions.has(callee) && has(callee)) ||
        (index !== null && program.table[index] !== undefined && has(program.table[index])));
      const signature = /^(legalstub\$)?dynCall_/.test(name) ? dynamicSignature(name) : null;
      const reaches = signature !== null && [...program.functions].some(([other, f]) =>
        inTable.has(other) && f.signature === signature && has(other) && !/^legalstub/.test(name));
      if (calls || reaches) {
        missing.add(name);
        grown = true;
      }
    }
  }
  return [...missing];
}

// The functions named in the stacks of the waits (Error().stack texts).
function stackFrames(stacks) {
  const frames = new Set();
  for (const stack of stacks) {
    for (const line of stack.split('\n')) {
      const match = /^\s*at (.*) \(.*\.wasm:wasm-function\[\d+\]/.exec(line);
      if (match) frames.add(match[1]);
    }
  }
  return frames;
}

module.exports = { readProgram, missingCallers, stackFrames };
