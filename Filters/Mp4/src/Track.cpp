/*
 * Gathers the samples of one stream into chunks, queues the finished chunks for writing, and at
 * the end turns the collected index into the stream's trak box. PushSample fills m_current and
 * moves it to m_queue when it is full; the movie is then asked to schedule, and WriteHeadChunk
 * takes chunks from the front of the queue. IndexSample and IndexChunk fill the tables that
 * WriteBox writes, so they have to run before it. m_lock guards the queue, the current chunk and
 * the state flags, but the two index methods do not take it themselves.
 */
#include <Mp4/Track.h>

#include <Mp4/Movie.h>

namespace MP4Writer {

namespace {

// 'tkhd', 'mvhd' and 'elst' share this matrix.
void Matrix(Bytes& b) {
  // An identity matrix: the first two diagonal values are 1.0 in 16.16 fixed point, and the last
  // is 1.0 in 2.30.
  b.U32(0x00010000).U32(0).U32(0).U32(0).U32(0x00010000).U32(0).U32(0).U32(0).U32(0x40000000);
}

}  // namespace

Track::Track(Movie* movie, int index, TypeHandler* handler)
    : m_movie(movie), m_index(index), m_handler(handler), m_times(handler->Timescale(), handler->DefaultDuration()) {}

HRESULT Track::PushSample(IMediaSample* sample) {
  {
    // The lock covers only the queue work. It is released before ScheduleChunks, so this method
    // does not enter the movie's scheduling while holding the track's lock.
    CAutoLock lock(&m_lock);
    if (m_ended || m_halted) return VFW_E_WRONG_STATE;
    if (!m_current) m_current = std::make_shared<Chunk>(this, m_handler->NominalRate());
    m_current->AddSample(sample);
    if (m_current->IsFull(m_handler->CarriesAudio())) {
      m_queue.push_back(m_current);
      m_current.reset();
    }
  }
  m_movie->ScheduleChunks();
  // The result is the movie's write failure, so the caller learns here of an error that another
  // track's chunk may have caused.
  return m_movie->WriteFailure();
}

bool Track::MarkEnded() {
  {
    CAutoLock lock(&m_lock);
    m_ended = true;
    // The last chunk is queued although it is not full, otherwise the tail of the stream would be
    // lost. An empty one is dropped.
    if (m_current && !m_current->Empty()) m_queue.push_back(m_current);
    m_current.reset();
  }
  return m_movie->ScheduleChunks();
}

// Refuses further samples from now on. With discard, all that is still unwritten is dropped;
// without it, the partial chunk is queued as in MarkEnded, but nothing is scheduled here, so
// writing it is left to a later call.
void Track::Halt(bool discard) {
  CAutoLock lock(&m_lock);
  m_halted = true;
  if (discard) {
    m_queue.clear();
    m_current.reset();
    return;
  }
  if (m_current && !m_current->Empty()) m_queue.push_back(m_current);
  m_current.reset();
}

bool Track::HeadChunkStart(REFERENCE_TIME* start) {
  CAutoLock lock(&m_lock);
  // On an empty queue *start is left untouched, so callers must look at the result first.
  if (m_queue.empty()) return false;
  *start = m_queue.front()->Start();
  return true;
}

bool Track::HasEnded() {
  CAutoLock lock(&m_lock);
  return m_ended || m_halted;
}

REFERENCE_TIME Track::WrittenUpTo() {
  CAutoLock lock(&m_lock);
  return m_writtenUpTo;
}

HRESULT Track::WriteHeadChunk(AtomWriter& mdat) {
  CAutoLock lock(&m_lock);
  if (m_queue.empty()) return E_FAIL;
  std::shared_ptr<Chunk> chunk = m_queue.front();
  // The chunk leaves the queue before it is written, so a failed write is not tried again.
  // m_writtenUpTo then keeps the end of the last chunk that succeeded.
  m_queue.pop_front();
  HRESULT hr = chunk->Write(mdat);
  if (SUCCEEDED(hr)) m_writtenUpTo = chunk->End();
  return hr;
}

void Track::IndexSample(bool sync, REFERENCE_TIME start, REFERENCE_TIME stop, uint32_t size, bool preroll) {
  m_sizes.Add(size);
  m_times.Add(start, stop, m_handler->SampleTicks(size), preroll);
  m_syncs.Add(sync);
  // The journal gets the same values as the tables, in the same order, so that the index can be
  // rebuilt from it.
  if (Journal* journal = m_movie->GetJournal()) journal->Sample(sync, start, stop, size, preroll);
}

void Track::IndexChunk(uint64_t offset, uint32_t count) {
  m_chunkMap.Add(count);
  m_offsets.Add(offset);
  if (Journal* journal = m_movie->GetJournal()) journal->Chunk(offset, count);
}

void Track::LowerStreamControlStart(REFERENCE_TIME start) {
  CAutoLock lock(&m_lock);
  // Zero counts as not set yet, so the first start is taken whatever its value.
  if (m_streamControlStart == 0 || start < m_streamControlStart) m_streamControlStart = start;
}

HRESULT Track::WriteBox(AtomWriter& moov) {
  CAutoLock lock(&m_lock);
  // Track IDs must not be zero in an MP4 file, so index 0 becomes track 1.
  const uint32_t trackId = uint32_t(m_index + 1);
  // A negative end would turn into a huge duration in the unsigned conversion below, so it counts
  // as zero.
  const REFERENCE_TIME end = m_times.End() > 0 ? m_times.End() : 0;
  std::shared_ptr<Atom> trak = moov.CreateAtom(FourCC("trak"));
  {
    // Converts 100 ns units to ticks of 90000 per second: 2 s is 20000000 units and gives 180000.
    const uint64_t duration = uint64_t(end) * 90000 / 10000000;
    // Durations above 31 bits need the version 1 layout with 64-bit times. At 90000 ticks per
    // second that begins after about 6.6 hours.
    const bool wide = duration > 0x7FFFFFFF;
    Bytes b;
    b.U32((wide ? 0x01000000 : 0) | 7);
    if (wide) b.U64(0).U64(0).U32(trackId).U32(0).U64(duration);
    else b.U32(0).U32(0).U32(trackId).U32(0).U32(uint32_t(duration));
    b.Zero(8).U16(0).U16(0).U16(m_handler->CarriesAudio() ? 0x0100 : 0).U16(0);
    Matrix(b);
    const bool video = m_handler->CarriesVideo();
    // The picture size is 16.16 fixed point, so a width of 320 is stored as 0x01400000.
    b.U32(video ? uint32_t(m_handler->PictureWidth()) << 16 : 0);
    b.U32(video ? uint32_t(m_handler->PictureHeight()) << 16 : 0);
    std::shared_ptr<Atom> tkhd = trak->CreateAtom(FourCC("tkhd"));
    tkhd->Append(b.Data());
    tkhd->Close();
  }
  m_handler->WriteTrackExtras(*trak);
  m_times.WriteEditList(*trak);
  std::shared_ptr<Atom> mdia = trak->CreateAtom(FourCC("mdia"));
  {
    // Unlike the tkhd duration, this one is counted in the handler's own timescale, which is
    // written beside it.
    const uint64_t d = uint64_t(m_times.MediaDuration());
    const bool wide = d > 0x7FFFFFFF;
    Bytes b;
    if (wide) b.U32(0x01000000).U64(0).U64(0).U32(m_handler->Timescale()).U64(d);
    else b.U32(0).U32(0).U32(0).U32(m_handler->Timescale()).U32(uint32_t(d));
    b.U16(0x15C7).U16(0);
    std::shared_ptr<Atom> mdhd = mdia->CreateAtom(FourCC("mdhd"));
    mdhd->Append(b.Data());
    mdhd->Close();
  }
  {
    Bytes b;
    b.U32(0).U32(0).U32(m_handler->HandlerType()).Zero(12).U8(0);
    std::shared_ptr<Atom> hdlr = mdia->CreateAtom(FourCC("hdlr"));
    hdlr->Append(b.Data());
    hdlr->Close();
  }
  std::shared_ptr<Atom> minf = mdia->CreateAtom(FourCC("minf"));
  {
    Bytes b;
    uint32_t type;
    // Video is asked first, and a track that carries neither video nor audio gets the null media
    // header.
    if (m_handler->CarriesVideo()) {
      type = FourCC("vmhd");
      b.U32(1).U16(0).U16(0).U16(0).U16(0);
    } else if (m_handler->CarriesAudio()) {
      type = FourCC("smhd");
      b.U32(0).U16(0).U16(0);
    } else {
      type = FourCC("nmhd");
      b.U32(0);
    }
    std::shared_ptr<Atom> header = minf->CreateAtom(type);
    header->Append(b.Data());
    header->Close();
  }
  {
    std::shared_ptr<Atom> dinf = minf->CreateAtom(FourCC("dinf"));
    std::shared_ptr<Atom> dref = dinf->CreateAtom(FourCC("dref"));
    Bytes b;
    b.U32(0).U32(1);
    dref->Append(b.Data());
    std::shared_ptr<Atom> url = dref->CreateAtom(FourCC("url "));
    Bytes u;
    // Flag 1 says that the media data lies in this same file, so the entry holds no location.
    u.U32(1);
    url->Append(u.Data());
    url->Close();
    dref->Close();
    dinf->Close();
  }
  std::shared_ptr<Atom> stbl = minf->CreateAtom(FourCC("stbl"));
  {
    std::shared_ptr<Atom> stsd = stbl->CreateAtom(FourCC("stsd"));
    Bytes b;
    b.U32(0).U32(1);
    stsd->Append(b.Data());
    // Data reference 1 names the single url entry written above.
    m_handler->WriteSampleEntry(*stsd, trackId, 1, m_handler->Timescale());
    stsd->Close();
  }
  // The first table that fails stops the ones after it, and its error is what the method returns
  // unless all tables succeed.
  HRESULT hr = m_times.WriteBoxes(*stbl);
  if (SUCCEEDED(hr)) hr = m_syncs.WriteBox(*stbl);
  if (SUCCEEDED(hr)) hr = m_chunkMap.WriteBox(*stbl);
  if (SUCCEEDED(hr)) hr = m_sizes.WriteBox(*stbl);
  if (SUCCEEDED(hr) && m_offsets.Count() > 0) hr = m_offsets.WriteBox(*stbl);
  // Boxes are closed innermost first; a failure to close counts like a failed table.
  for (Atom* box : {stbl.get(), minf.get(), mdia.get(), trak.get()}) {
    // Each box is closed even after an error, and hr keeps the first failure.
    HRESULT hrClose = box->Close();
    if (SUCCEEDED(hr)) hr = hrClose;
  }
  return hr;
}

}  // namespace MP4Writer
