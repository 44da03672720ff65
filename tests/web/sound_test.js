'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { serveSite, launch, openGame, waitForRow } = require('./support');

let site;
let browser;
before(async () => { site = await serveSite(); browser = await launch(); });
after(async () => { await browser.close(); await site.close(); });

// Records what the page schedules on WebAudio, in window.vondalixAudio: each oscillator made,
// and every event on its frequency and on its gain, with the audio clock's times.
function recordAudio() {
  const events = [];
  window.vondalixAudio = events;
  let voices = 0;
  const tag = (param, what) => { param.vondalixTag = what; return param; };
  const { createOscillator, createGain } = AudioContext.prototype;
  AudioContext.prototype.createOscillator = function () {
    const oscillator = createOscillator.call(this);
    oscillator.vondalixVoice = ++voices;
    tag(oscillator.frequency, { voice: voices, param: 'frequency' });
    return oscillator;
  };
  AudioContext.prototype.createGain = function () {
    const gain = createGain.call(this);
    tag(gain.gain, { param: 'gain' });
    return gain;
  };
  const { connect } = AudioNode.prototype;
  AudioNode.prototype.connect = function (target, ...rest) {
    // The gain an oscillator feeds is that voice's.
    if (this.vondalixVoice && target instanceof GainNode) target.gain.vondalixTag.voice = this.vondalixVoice;
    return connect.call(this, target, ...rest);
  };
  for (const method of ['setValueAtTime', 'linearRampToValueAtTime', 'cancelScheduledValues']) {
    const original = AudioParam.prototype[method];
    AudioParam.prototype[method] = function (...args) {
      if (this.vondalixTag) {
        const [value, time] = method === 'cancelScheduledValues' ? [null, args[0]] : args;
        events.push({ tag: this.vondalixTag, method, value, time });
      }
      return original.apply(this, args);
    };
  }
  for (const method of ['start', 'stop']) {
    const original = AudioScheduledSourceNode.prototype[method];
    AudioScheduledSourceNode.prototype[method] = function (time) {
      events.push({ voice: this.vondalixVoice, method, time });
      return original.call(this, time);
    };
  }
}

const kTick = 1e6 / 18.2065;  // µs
const sweep = Array.from({ length: 41 }, (_, k) => ({ frequency: 540 + 9 * k, at: k * 0.09 * kTick, length: 0.09 * kTick }));
// "Sorry!": two tones back to back.
const sorry = [{ frequency: 70, at: 0, length: 9 * kTick }, { frequency: 45, at: 9 * kTick, length: 13 * kTick }];
// A tune's notes sound for 7/8 of their half second: a gap between each two.
const tune = [1057, 1057, 1188, 1321].map((frequency, k) => ({ frequency, at: k * 500000, length: 437500 }));

// Each case: the tones, as a speaker with a queue of 32 hands them over (the rest one at a time
// as a tone ends), and the runs of tones that must each be one voice.
const kCases = [
  { what: 'a three\'s sweep', tones: sweep, runs: [sweep.map((_, k) => k)] },
  { what: '"Sorry!"', tones: sorry, runs: [[0, 1]] },
  { what: 'a tune', tones: tune, runs: [[0], [1], [2], [3]] },
];

test('tones handed over back to back sound as one voice, with no gap and no overlap', async () => {
  const context = await browser.newContext();
  const page = await openGame(context, site.url);
  await page.addInitScript(recordAudio);
  await page.reload();
  await waitForRow(page, 13, 'Press any key to continue');
  await page.keyboard.press(' ');  // sound starts with the first key
  await waitForRow(page, 16, 'New game');
  for (const { what, tones, runs } of kCases) {
    const events = await page.evaluate(async (tones) => {
      window.vondalixAudio.length = 0;
      const start = VondalixPage.now() * 1000 + 50000;
      for (let k = 0; k < tones.length; ++k) {
        // The queue is full: the game hands the next tone over once one has ended.
        if (k >= 32) await new Promise((done) => setTimeout(done, tones[k - 32].length / 1000));
        const { frequency, at, length } = tones[k];
        VondalixPage.playTone(frequency, (start + at) / 1000, length / 1000);
      }
      // A gain learns its voice when the oscillator is connected to it, after its first events.
      return window.vondalixAudio.splice(0).map(({ tag, ...event }) => ({ ...tag, ...event }));
    }, tones);

    const starts = events.filter((e) => e.method === 'start');
    assert.equal(starts.length, runs.length, `${what}: one oscillator a run`);
    const origin = starts[0].time;
    runs.forEach((run, r) => {
      const voice = starts[r].voice;
      const mine = events.filter((e) => e.voice === voice);
      // Each tone's frequency is set where it starts, on the run's own oscillator.
      const frequencies = mine.filter((e) => e.param === 'frequency');
      assert.deepEqual(frequencies.map((e) => e.value), run.map((k) => tones[k].frequency), what);
      frequencies.forEach((e, i) => {
        assert.ok(Math.abs(e.time - origin - tones[run[i]].at / 1e6) < 1e-6,
                  `${what}: tone ${run[i]} starts at ${e.time - origin} s`);
      });
      // The level goes to 0 once, at the run's end, however the run was extended.
      const last = tones[run[run.length - 1]];
      const end = origin + (last.at + last.length) / 1e6;
      let level = [];
      for (const e of mine.filter((e) => e.param === 'gain')) {
        if (e.method === 'cancelScheduledValues') level = level.filter((l) => l.time < e.time);
        else level.push(e);
      }
      const silent = level.filter((e) => e.value === 0).map((e) => e.time - origin);
      assert.equal(silent.length, 2, `${what}: ${JSON.stringify(silent)}`);
      assert.ok(Math.abs(silent[0] - tones[run[0]].at / 1e6) < 1e-6, what);
      assert.ok(Math.abs(silent[1] - (end - origin)) < 1e-6, what);
    });
  }
  await context.close();
});
